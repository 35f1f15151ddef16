// One send over eight adapters against a lone sender, both the real upgrade-cli, in the same
// run. The program makes its own private network namespace (nothing else is in it: it stops
// when it finds any interface but lo there) with eight segments, each its own switch:
//
//   sK (10.78.K.1/24, a sender's adapter) -- sKp -+- bK (switch) -+- dKp -- dK (devices)
//
// and a listener on every dK that takes what has arrived every 10 ms with the kernel's receive
// time stamps (as bench_pacing's: it never waits in the socket, so it puts no wake-up on the
// senders) and counts what its socket dropped (SO_RXQ_OVFL). In turn: `send --adapter s1` alone,
// `send --adapter s1 ... --adapter s8`, and s1 alone again; all send the same package of
// --datagrams datagrams --passes times. For every segment: its rate against the lone sender's
// (the mean of its two runs), the shortest gap and the gap error's 99th percentile (|gap - 1 ms|);
// and the processor time of the whole eight-adapter run (the program and its eight workers,
// reaped by it, through wait4) against the lone sender's.
// --pause passes the send its pause (default 1ms), and the gaps are measured against it.
//   bench_adapters [--adapters N] [--datagrams N] [--passes N] [--pause 250us]
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "transmit/sender.h"

namespace {

double g_pauseUs = 1000;         // send's default pause
std::string g_pauseText = "1ms";

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

bool Shell(const std::string& command) {
  if (std::system(command.c_str()) == 0) return true;
  std::fprintf(stderr, "bench_adapters: failed: %s\n", command.c_str());
  return false;
}

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out.flush());
}

// A network namespace of this process's own, and nothing in it but lo: where that cannot be had,
// nothing is sent.
bool EnterPrivateNamespace() {
  if (unshare(CLONE_NEWNET) != 0) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
      std::fprintf(stderr, "bench_adapters: cannot make a private network namespace: %s\n", std::strerror(errno));
      return false;
    }
    WriteFile("/proc/self/setgroups", "deny");
    if (!WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
      std::fprintf(stderr, "bench_adapters: cannot map this user into the new namespace\n");
      return false;
    }
  }
  struct if_nameindex* names = if_nameindex();
  bool onlyLo = names != nullptr;
  for (struct if_nameindex* n = names; n != nullptr && n->if_index != 0; ++n)
    if (std::strcmp(n->if_name, "lo") != 0) onlyLo = false;
  if (names != nullptr) if_freenameindex(names);
  if (!onlyLo) std::fprintf(stderr, "bench_adapters: the new namespace is not empty: nothing is sent\n");
  return onlyLo;
}

bool MakeSegments(int n) {
  if (!Shell("ip link set lo up && sysctl -qw net.ipv4.conf.all.rp_filter=0")) return false;
  for (int k = 1; k <= n; ++k) {
    const std::string s = "s" + std::to_string(k), d = "d" + std::to_string(k), b = "b" + std::to_string(k);
    // The devices receive datagrams whose source is an address of this namespace.
    if (!Shell("ip link add " + b + " type bridge && ip link set " + b + " up" +                      //
               " && ip link add " + d + "p type veth peer name " + d + " && ip link set " + d + "p master " + b +
               " && ip link set " + d + "p up && ip link set " + d + " up" +                        //
               " && sysctl -qw net.ipv4.conf." + d + ".rp_filter=0 net.ipv4.conf." + d + ".accept_local=1" +
               " && ip link add " + s + "p type veth peer name " + s + " && ip link set " + s + "p master " + b +
               " && ip link set " + s + "p up && ip addr add 10.78." + std::to_string(k) + ".1/24 dev " + s +
               " && ip link set " + s + " up"))
      return false;
  }
  return true;
}

// A listener on one segment's device port only: bound to it, and given no other interface's
// multicast (IP_MULTICAST_ALL 0; by default a socket gets every group any socket joined).
int OpenListener(const std::string& dev) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  int one = 1, zero = 0;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
  setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &one, sizeof one);
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero);
  setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, dev.c_str(), static_cast<socklen_t>(dev.size()));
  int rcvbuf = 8 << 20;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &rcvbuf, sizeof rcvbuf) != 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(kUpgradePort);
  ip_mreqn m{};
  m.imr_multiaddr.s_addr = htonl(0xE0000077u);  // 224.0.0.119
  m.imr_ifindex = static_cast<int>(if_nametoindex(dev.c_str()));
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct Arrivals {
  std::vector<std::int64_t> times;  // kernel receive time stamps, ns
  std::uint32_t dropped = 0;        // by the socket, for want of room
};

// Takes what has arrived on every listener, now.
void Drain(const std::vector<int>& fds, std::vector<Arrivals>& got) {
  std::uint8_t buf[2048];
  char control[256];
  for (std::size_t i = 0; i < fds.size(); ++i) {
    for (;;) {
      iovec iov{buf, sizeof buf};
      msghdr msg{};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      if (recvmsg(fds[i], &msg, MSG_DONTWAIT) < 0) break;
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
          std::uint32_t total;
          std::memcpy(&total, CMSG_DATA(c), sizeof total);
          got[i].dropped = std::max(got[i].dropped, total);
        } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
          timespec ts;
          std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
          got[i].times.push_back(static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec);
        }
    }
  }
}

struct Segment {
  int received = 0;
  std::uint32_t dropped = 0;
  double rate = 0;      // datagrams/s from its first to its last datagram
  double minGap = 0;    // us
  double medianGap = 0; // us: long gaps (a late wake-up) move the rate, not this
  double p99Error = 0;  // us, |gap - pause|
  int under095 = 0;     // gaps under 0.95 of the pause
  std::int64_t first = 0, last = 0;  // ns, kernel time
};

Segment Summarise(const Arrivals& a) {
  Segment s;
  s.received = static_cast<int>(a.times.size());
  s.dropped = a.dropped;
  if (a.times.size() < 2) return s;
  s.first = a.times.front();
  s.last = a.times.back();
  s.rate = static_cast<double>(a.times.size() - 1) * 1e9 / static_cast<double>(a.times.back() - a.times.front());
  std::vector<double> err;
  s.minGap = 1e30;
  for (std::size_t i = 1; i < a.times.size(); ++i) {
    const double gap = static_cast<double>(a.times[i] - a.times[i - 1]) / 1000.0;
    err.push_back(std::abs(gap - g_pauseUs));
    s.minGap = std::min(s.minGap, gap);
    if (gap < 0.95 * g_pauseUs) ++s.under095;
  }
  std::vector<double> gaps;
  for (std::size_t i = 1; i < a.times.size(); ++i) gaps.push_back(static_cast<double>(a.times[i] - a.times[i - 1]) / 1000.0);
  std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
  s.medianGap = gaps[gaps.size() / 2];
  std::sort(err.begin(), err.end());
  s.p99Error = err[err.size() * 99 / 100];
  return s;
}

struct Run {
  std::vector<Segment> segments;
  double cpu = 0;   // processor seconds of upgrade-cli and its workers
  double wall = 0;  // seconds from start to exit
  int status = -1;
};

// upgrade-cli send on the first `adapters` segments, with a listener on each.
Run RunSend(int adapters, int passes, const std::string& file, const std::string& log) {
  Run run;
  std::vector<int> fds;
  for (int k = 1; k <= adapters; ++k) {
    const int fd = OpenListener("d" + std::to_string(k));
    if (fd < 0) {
      std::fprintf(stderr, "bench_adapters: cannot listen on d%d: %s\n", k, std::strerror(errno));
      for (int f : fds) close(f);
      return run;
    }
    fds.push_back(fd);
  }
  std::vector<Arrivals> got(fds.size());
  std::atomic<bool> stop{false};
  std::thread listener([&] {
    while (!stop) {
      Drain(fds, got);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Drain(fds, got);
  });
  std::vector<std::string> args = {UPGRADE_CLI_PATH, "send"};
  for (int k = 1; k <= adapters; ++k) args.insert(args.end(), {"--adapter", "s" + std::to_string(k)});
  args.insert(args.end(), {"--pause", g_pauseText, "--passes", std::to_string(passes), file});
  const double t0 = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::FILE* out = std::fopen(log.c_str(), "w");
    if (out != nullptr) {
      dup2(fileno(out), 1);
      dup2(fileno(out), 2);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  rusage ru{};
  int status = 0;
  if (pid > 0 && wait4(pid, &status, 0, &ru) == pid) {
    run.wall = Now() - t0;
    run.cpu = Seconds(ru.ru_utime) + Seconds(ru.ru_stime);  // with the workers it reaped
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // what is still queued
  stop = true;
  listener.join();
  for (int f : fds) close(f);
  for (const Arrivals& a : got) run.segments.push_back(Summarise(a));
  return run;
}

bool ParseCount(const char* text, int low, int high, int* out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  *out = static_cast<int>(v);
  return true;
}

// 100us to 1s, in us, ms or s, as send takes it.
bool ParsePause(const char* text) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  const std::string unit = end != nullptr ? end : "";
  const double us = unit == "us" ? v : unit == "ms" ? v * 1e3 : unit == "s" ? v * 1e6 : -1;
  if (end == text || us < 100 || us > 1e6) return false;
  g_pauseUs = us;
  g_pauseText = text;
  return true;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// `start`: the run's first arrival on any segment (ns), for when this one sent.
void PrintSegment(const char* label, int k, const Segment& s, int expected, double loneRate, std::int64_t start) {
  std::printf("  %-10s s%d: %5d/%d received, %5.2f to %5.2f s  %7.1f datagrams/s", label, k, s.received, expected,
              static_cast<double>(s.first - start) / 1e9, static_cast<double>(s.last - start) / 1e9, s.rate);
  if (loneRate > 0) std::printf(" (%+6.2f%% against alone)", 100.0 * (s.rate / loneRate - 1.0));
  std::printf("  gaps: shortest %7.1f us (%d under %.0f), median %7.1f us, error p99 %7.1f us", s.minGap, s.under095,
              0.95 * g_pauseUs, s.medianGap, s.p99Error);
  if (s.dropped > 0) std::printf("  %u dropped by the listener", s.dropped);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  int adapters = 8, datagrams = 1500, passes = 2;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::printf("bench_adapters [--adapters N (2-8, default 8)] [--datagrams N (100-100000, default 1500)]"
                  " [--passes N (1-100, default 2)] [--pause 100us-1s (default 1ms)]\n"
                  "One upgrade-cli send over N adapters against a lone send, in a private network namespace.\n");
      return 0;
    }
    const bool ok = i + 1 < argc && ((a == "--adapters" && ParseCount(argv[i + 1], 2, 8, &adapters)) ||
                                     (a == "--datagrams" && ParseCount(argv[i + 1], 100, 100000, &datagrams)) ||
                                     (a == "--passes" && ParseCount(argv[i + 1], 1, 100, &passes)) ||
                                     (a == "--pause" && ParsePause(argv[i + 1])));
    if (!ok) {
      std::fprintf(stderr, "bench_adapters: bad argument %s (see --help)\n", a.c_str());
      return 2;
    }
    ++i;
  }
  if (!EnterPrivateNamespace() || !MakeSegments(adapters)) return 1;

  char dir[] = "/tmp/bench-adapters-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  chmod(dir, 0755);
  const std::string file = std::string(dir) + "/pk.bin";
  // A package the analysis accepts, of `datagrams` datagrams: a small unit, then one that fills it.
  const long bytes = static_cast<long>(datagrams) * 1024;
  if (!Shell(std::string(UPGRADE_MKFILE_PATH) + " package --version BENCH --unit ROUTER,info=1000 --unit BOOT,info=" +
             std::to_string(bytes - 4000) + " " + file + " >/dev/null"))
    return 1;
  struct stat st{};
  stat(file.c_str(), &st);
  const int perPass = static_cast<int>((st.st_size + 1023) / 1024);
  const int expected = perPass * passes;
  std::printf("%d adapters, each its own segment in a private namespace; %d datagrams a pass, %d passes, pause %s;"
              " %ld cores, load %s\n",
              adapters, perPass, passes, g_pauseText.c_str(), sysconf(_SC_NPROCESSORS_ONLN), LoadAverage().c_str());

  const Run before = RunSend(1, passes, file, std::string(dir) + "/alone1.log");
  const Run many = RunSend(adapters, passes, file, std::string(dir) + "/many.log");
  const Run after = RunSend(1, passes, file, std::string(dir) + "/alone2.log");
  if (before.segments.empty() || many.segments.empty() || after.segments.empty()) return 1;
  for (const auto& [run, log] : {std::pair{&before, "alone1"}, std::pair{&many, "many"}, std::pair{&after, "alone2"}})
    if (run->status != 0) {
      std::printf("  the %s run ended with status %d; its output:\n", log, run->status);
      std::fflush(stdout);
      Shell(std::string("cat ") + dir + "/" + log + ".log");
    }

  const double loneRate = (before.segments[0].rate + after.segments[0].rate) / 2;
  const double loneCpu = (before.cpu + after.cpu) / 2;
  PrintSegment("alone", 1, before.segments[0], expected, 0, before.segments[0].first);
  PrintSegment("alone", 1, after.segments[0], expected, 0, after.segments[0].first);
  double worst = 0, shortest = 1e30;
  std::int64_t start = INT64_MAX;
  for (const Segment& s : many.segments)
    if (s.received > 1) start = std::min(start, s.first);
  for (int k = 0; k < adapters; ++k) {
    const Segment& s = many.segments[static_cast<std::size_t>(k)];
    PrintSegment("together", k + 1, s, expected, loneRate, start);
    if (loneRate > 0) worst = std::max(worst, std::abs(s.rate / loneRate - 1.0));
    shortest = std::min(shortest, s.minGap);
  }
  std::printf("alone: %.1f datagrams/s (mean of %.1f and %.1f), CPU %.3f s and %.3f s (%.1f%% and %.1f%% of a core over"
              " %.2f s and %.2f s)\n",
              loneRate, before.segments[0].rate, after.segments[0].rate, before.cpu, after.cpu,
              100 * before.cpu / before.wall, 100 * after.cpu / after.wall, before.wall, after.wall);
  std::printf("together: CPU %.3f s (%.1f%% of a core over %.2f s), %.2fx the lone sender's (goal at most %dx)\n",
              many.cpu, 100 * many.cpu / many.wall, many.wall, many.cpu / loneCpu, adapters);
  std::printf("together: the rate furthest from alone is %.2f%% off (goal within 1%%); shortest gap %.1f us (goal at"
              " least %.0f)\n",
              100 * worst, shortest, 0.95 * g_pauseUs);
  Shell(std::string("rm -rf ") + dir);
  return 0;
}

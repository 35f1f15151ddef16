// The sending mark on Linux: a Unix stream socket bound to a name in the abstract namespace.
// The name is one per adapter and network namespace, the system frees it with the last
// descriptor, and a second bind of the name fails at once with EADDRINUSE.
//
// The socket listens, so that a program refused the mark can ask who holds it: it connects
// and reads the holder's credentials (SO_PEERCRED: process and user, any user's). The holder
// never accepts; each such question leaves one waiting connection in its queue (SOMAXCONN
// long) until it ends. A name bound by a program that does not listen on it is looked up
// instead through /proc/net/unix (its socket's inode) and /proc/*/fd (the process holding
// that socket), which shows other users' processes only to root.
#include "platform/sendlock.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace platform {
namespace {

class UnixNameLock final : public AdapterSendLock {
 public:
  explicit UnixNameLock(int fd) : fd_(fd) {}
  ~UnixNameLock() override { close(fd_); }

 private:
  int fd_;
};

// The user's name, or its number.
std::string UserName(uid_t uid) {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr && found->pw_name != nullptr)
    return found->pw_name;
  return std::to_string(uid);
}

// The program's name as the system shows it: /proc/PID/comm, else the executable's base name.
std::string ProgramName(long pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::string name;
  if (std::getline(std::ifstream(proc + "/comm"), name) && !name.empty()) return name;
  char target[4096];
  const ssize_t n = readlink((proc + "/exe").c_str(), target, sizeof target - 1);
  if (n <= 0) return "";
  const std::string exe(target, static_cast<std::size_t>(n));
  return exe.substr(exe.find_last_of('/') + 1);
}

// The holder of a listening mark, by its credentials; false where the mark does not listen.
bool AskListener(const sockaddr_un& addr, socklen_t len, SendLockHolder* holder) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool told = false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) {
    ucred cred{};
    socklen_t credLen = sizeof cred;
    // A pid of 0: the holder lives in a process namespace this one cannot see.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) == 0 && cred.pid > 0) {
      holder->pid = cred.pid;
      holder->user = UserName(cred.uid);
      told = true;
    }
  }
  close(fd);
  return told;
}

// The inodes of the stream sockets bound to the abstract name `key` ("@key" in /proc/net/unix,
// which shows this network namespace's sockets).
std::set<unsigned long> InodesBoundTo(const std::string& key) {
  std::set<unsigned long> inodes;
  std::ifstream in("/proc/net/unix");
  std::string line;
  std::getline(in, line);  // Num RefCount Protocol Flags Type St Inode Path
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string num, refs, protocol, flags, type, state, path;
    unsigned long inode = 0;
    if (!(fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> path)) continue;
    if (type == "0001" && path == "@" + key) inodes.insert(inode);
  }
  return inodes;
}

// The effective user of a process, from /proc/PID/status ("Uid: real effective saved fs").
bool ProcessUser(long pid, uid_t* uid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 4, "Uid:") != 0) continue;
    std::istringstream fields(line.substr(4));
    unsigned long real = 0, effective = 0;
    if (!(fields >> real >> effective)) return false;
    *uid = static_cast<uid_t>(effective);
    return true;
  }
  return false;
}

// The process holding one of these sockets, by its descriptors; false where none is seen.
bool FindSocketOwner(const std::set<unsigned long>& inodes, SendLockHolder* holder) {
  if (inodes.empty()) return false;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return false;
  bool found = false;
  while (!found) {
    const dirent* e = readdir(proc);
    if (e == nullptr) break;
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    const std::string fdDir = std::string("/proc/") + e->d_name + "/fd";
    DIR* fds = opendir(fdDir.c_str());  // another user's: only for root
    if (fds == nullptr) continue;
    while (const dirent* f = readdir(fds)) {
      char target[64];
      const ssize_t n = readlink((fdDir + "/" + f->d_name).c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = '\0';
      unsigned long inode = 0;
      char bracket = 0;
      if (std::sscanf(target, "socket:[%lu%c", &inode, &bracket) == 2 && bracket == ']' && inodes.count(inode) != 0) {
        uid_t uid = 0;
        holder->pid = pid;
        holder->user = ProcessUser(pid, &uid) ? UserName(uid) : "";
        found = true;
        break;
      }
    }
    closedir(fds);
  }
  closedir(proc);
  return found;
}

SendLockHolder FindHolder(const sockaddr_un& addr, socklen_t len, const std::string& key) {
  SendLockHolder holder;
  if (AskListener(addr, len, &holder) || FindSocketOwner(InodesBoundTo(key), &holder)) {
    holder.known = true;
    holder.program = ProgramName(holder.pid);
  }
  return holder;
}

}  // namespace

SendLockStatus TryLockAdapterForSending(const std::string& name, std::unique_ptr<AdapterSendLock>* out,
                                        SendLockHolder* holder) {
  if (holder != nullptr) *holder = SendLockHolder{};
  const std::string key = "upgrade-tool/send/" + name;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (name.empty() || key.size() + 1 > sizeof addr.sun_path) return SendLockStatus::Failed;
  key.copy(addr.sun_path + 1, key.size());  // sun_path[0] == 0: the abstract namespace
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return SendLockStatus::Failed;
  const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + key.size());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    const int err = errno;
    close(fd);
    if (err != EADDRINUSE) return SendLockStatus::Failed;
    if (holder != nullptr) *holder = FindHolder(addr, len, key);
    return SendLockStatus::Busy;
  }
  if (listen(fd, SOMAXCONN) != 0) {
    close(fd);
    return SendLockStatus::Failed;
  }
  *out = std::make_unique<UnixNameLock>(fd);
  return SendLockStatus::Held;
}

}  // namespace platform

// Following the chosen adapter on Linux: looked up by interface name or address, with its
// hardware address from ethtool; woken by rtnetlink and by WakeAdapterWaits' eventfd.
#include "platform/adapterwatch.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if_arp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace platform {

namespace {

// The hardware address as text, "" for none (no bytes, or all zero).
std::string HardwareText(const unsigned char* bytes, std::size_t n) {
  bool any = false;
  for (std::size_t i = 0; i < n; ++i) any = any || bytes[i] != 0;
  if (!any) return {};
  std::string text;
  char part[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(part, sizeof part, i == 0 ? "%02x" : ":%02x", bytes[i]);
    text += part;
  }
  return text;
}

constexpr std::size_t kMaxHardwareBytes = 32;  // the kernel's kMaxHardwareBytes
constexpr std::size_t kEthernetBytes = 6;

// The device's permanent hardware address (ethtool's, which survives a change of the current
// one), else its current one; "" for a device without one.
std::string HardwareAddress(const std::string& name) {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return {};
  std::string text;
  ifreq req{};
  name.copy(req.ifr_name, IFNAMSIZ - 1);
  alignas(ethtool_perm_addr) unsigned char buffer[sizeof(ethtool_perm_addr) + kMaxHardwareBytes] = {};
  auto* perm = reinterpret_cast<ethtool_perm_addr*>(buffer);
  perm->cmd = ETHTOOL_GPERMADDR;
  perm->size = kMaxHardwareBytes;
  req.ifr_data = reinterpret_cast<char*>(buffer);
  if (ioctl(s, SIOCETHTOOL, &req) == 0 && perm->size <= kMaxHardwareBytes)
    text = HardwareText(buffer + sizeof(ethtool_perm_addr), perm->size);
  if (text.empty()) {
    ifreq cur{};
    name.copy(cur.ifr_name, IFNAMSIZ - 1);
    if (ioctl(s, SIOCGIFHWADDR, &cur) == 0 &&
        (cur.ifr_hwaddr.sa_family == ARPHRD_ETHER || cur.ifr_hwaddr.sa_family == ARPHRD_IEEE802))
      text = HardwareText(reinterpret_cast<const unsigned char*>(cur.ifr_hwaddr.sa_data), kEthernetBytes);
  }
  close(s);
  return text;
}

unsigned PrefixLength(const sockaddr* mask) {
  if (mask == nullptr || mask->sa_family != AF_INET) return 0;
  const std::uint32_t m = ntohl(reinterpret_cast<const sockaddr_in*>(mask)->sin_addr.s_addr);
  return static_cast<unsigned>(__builtin_popcount(m));
}

// The adapter named `name` (empty: the one holding `address`), as getifaddrs sees it now.
bool Find(const std::string& wantedName, const std::string& address, AdapterInfo* out, bool* linkUp,
          AdapterIdentity* identity) {
  ifaddrs* addrs = nullptr;
  if (getifaddrs(&addrs) != 0) return false;
  std::string name = wantedName;
  if (name.empty()) {
    for (ifaddrs* a = addrs; a != nullptr && name.empty(); a = a->ifa_next) {
      if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
      char text[INET_ADDRSTRLEN] = {};
      const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) != nullptr && address == text) name = a->ifa_name;
    }
  }
  const unsigned index = name.empty() ? 0 : if_nametoindex(name.c_str());
  if (index == 0) {
    freeifaddrs(addrs);
    return false;
  }
  AdapterInfo info;
  info.name = name;
  info.description = name;
  info.index = index;
  info.ipv4 = "0.0.0.0";
  unsigned prefix = 0;
  bool haveAddr = false;
  unsigned flags = 0;
  for (ifaddrs* a = addrs; a != nullptr; a = a->ifa_next) {
    if (name != a->ifa_name) continue;
    flags |= a->ifa_flags;
    if (haveAddr || a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) == nullptr) continue;
    // By name: the first address. By address: that one.
    if (!wantedName.empty() || address == text) {
      info.ipv4 = text;
      prefix = PrefixLength(a->ifa_netmask);
      haveAddr = true;
    }
  }
  freeifaddrs(addrs);
  // An interface with no address of any family is not in getifaddrs' list: it has no
  // address, and its flags are read from the socket layer.
  if (flags == 0) {
    ifreq req{};
    name.copy(req.ifr_name, IFNAMSIZ - 1);
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s >= 0) {
      if (ioctl(s, SIOCGIFFLAGS, &req) == 0) flags = static_cast<unsigned short>(req.ifr_flags);
      close(s);
    }
  }
  // IFF_RUNNING: up with its carrier. A datagram sent without one goes nowhere, and the
  // system may still report it sent.
  *linkUp = (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0;
  if (identity != nullptr) {
    identity->hardware = HardwareAddress(name);
    identity->prefix = prefix;
  }
  *out = std::move(info);
  return true;
}

// Raised by WakeAdapterWaits, read by every Wait: made when the program starts, so that a
// signal handler only writes to it.
// Never one of the standard descriptors: made before main, it would take the number of a
// stream the program was started without, and the program's output would go into it.
int MakeWakeFd() {
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd >= 0 && fd <= 2) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    fd = moved;
  }
  return fd;
}

// Kept for the life of the process and never closed: a thread may give the wake while the
// program ends (a worker process's watcher of its standard input), and the system closes it.
struct WakeFd {
  int fd = MakeWakeFd();
};
const WakeFd g_wake;

}  // namespace

bool detail::FindAdapter(const std::string& name, const std::string& address, AdapterInfo* out, bool* linkUp,
                         AdapterIdentity* identity) {
  return Find(name, address, out, linkUp, identity);
}

void WakeAdapterWaits() {
  if (g_wake.fd < 0) return;
  const std::uint64_t one = 1;
  const ssize_t n = write(g_wake.fd, &one, sizeof one);  // async-signal-safe
  (void)n;
}

struct AdapterChangeWatch::Impl {
  int fd = -1;
};

AdapterChangeWatch::AdapterChangeWatch() : impl_(new Impl) {
  const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0) return;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    close(fd);
    return;
  }
  impl_->fd = fd;
}

AdapterChangeWatch::~AdapterChangeWatch() {
  if (impl_->fd >= 0) close(impl_->fd);
  delete impl_;
}

bool AdapterChangeWatch::Notifies() const { return impl_->fd >= 0; }

bool AdapterChangeWatch::Wait(int timeoutMs, bool (*stop)()) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    if (stop != nullptr && stop()) return false;
    const auto leftUs = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now()).count();
    if (leftUs <= 0) return false;
    const int slice = static_cast<int>(std::min<long long>((leftUs + 999) / 1000, kStopCheckMs));
    pollfd p[2] = {{g_wake.fd, POLLIN, 0}, {impl_->fd, POLLIN, 0}};
    if (poll(p, impl_->fd >= 0 ? 2 : 1, slice) <= 0) continue;
    if ((p[0].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      const ssize_t n = read(g_wake.fd, &count, sizeof count);  // taken: the stop is asked next
      (void)n;
    }
    if ((p[1].revents & POLLIN) != 0) {
      // Every message queued so far is one notice: read them all.
      char buf[8192];
      bool any = false;
      for (;;) {
        const ssize_t n = recv(impl_->fd, buf, sizeof buf, 0);
        if (n > 0 || (n < 0 && errno == ENOBUFS)) {  // ENOBUFS: notices were lost, so something changed
          any = true;
          continue;
        }
        break;
      }
      if (any && !(stop != nullptr && stop())) return true;
    }
  }
}

}  // namespace platform

// Following one chosen adapter while the system's adapter list changes: looking it up again
// by what stays true about it, and waiting calmly until something about the adapters changes.
#pragma once

#include <string>

#include "platform/adapters.h"

namespace platform {

// What tells one adapter from another that took its name: its hardware address and the
// length of its address's network prefix.
struct AdapterIdentity {
  // Linux: the permanent hardware address ("02:00:0a:01:00:01"), or the current one where the
  // device has no permanent one (a veth, a bridge); "" for a device without one (a tunnel).
  // Windows: "" (the GUID, the adapter's name there, already tells adapters apart).
  std::string hardware;
  unsigned prefix = 0;  // of the address found, 0 to 32; 0 without an address
};

// The adapter whose system name (platform::AdapterInfo::name: the interface name on Linux,
// the adapter's GUID on Windows) is `name`, as it is now: its index and first IPv4 address
// ("0.0.0.0" when it has none) in *out, and in *linkUp whether it can carry datagrams now
// (up, with its link or carrier; always true where the system does not tell), and in
// *identity, when given, its hardware address and prefix. Cheaper than ListAdapters (no
// descriptions are read). false when no adapter has that name now.
bool FindAdapterByName(const std::string& name, AdapterInfo* out, bool* linkUp, AdapterIdentity* identity = nullptr);

// The same for the adapter that holds the IPv4 address `ipv4` (dotted text) now, as any of
// its addresses: out->ipv4 is that address, identity->prefix its prefix. false when no
// adapter holds it.
bool FindAdapterByAddress(const std::string& ipv4, AdapterInfo* out, bool* linkUp,
                          AdapterIdentity* identity = nullptr);

namespace detail {
// The backend's look-up: by `name`, or (name empty) the adapter holding `address`.
bool FindAdapter(const std::string& name, const std::string& address, AdapterInfo* out, bool* linkUp,
                 AdapterIdentity* identity);
}  // namespace detail

// Ends every AdapterChangeWatch::Wait in progress at once, and the next one to begin if none
// is waiting now (from any thread, and from a signal handler on POSIX): how Stop reaches a
// worker that waits for its adapter without that worker waking to look.
void WakeAdapterWaits();

// The system's notice of adapter and address changes (Linux: an rtnetlink socket on the link
// and IPv4 address groups; Windows: NotifyIpInterfaceChange and
// NotifyUnicastIpAddressChange). Where the system gives none, Wait only waits out its time.
class AdapterChangeWatch {
 public:
  AdapterChangeWatch();
  ~AdapterChangeWatch();
  AdapterChangeWatch(const AdapterChangeWatch&) = delete;
  AdapterChangeWatch& operator=(const AdapterChangeWatch&) = delete;

  // Waits until timeoutMs milliseconds have passed, an adapter or address changed since the
  // last Wait, or stop() answers true. stop() is asked when the wait begins, after
  // WakeAdapterWaits and at least every kStopCheckMs (for a stop stored without the wake), so
  // a wait wakes a few times a second at most. Answers true when a change ended the wait.
  static constexpr int kStopCheckMs = 500;
  bool Wait(int timeoutMs, bool (*stop)());

  // Whether the system's notice is in use (false: Wait is a plain sliced sleep).
  bool Notifies() const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace platform

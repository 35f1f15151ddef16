// Following the chosen adapter on Windows: looked up by its name (the GUID GetAdaptersInfo
// gives), woken by the IP Helper's change notices.
#include "platform/adapterwatch.h"

#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

std::string Text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

unsigned PrefixOfMask(const std::string& mask) {
  const unsigned long m = ntohl(inet_addr(mask.c_str()));
  unsigned bits = 0;
  for (unsigned long b = 0x80000000ul; b != 0 && (m & b) != 0; b >>= 1) ++bits;
  return bits;
}

// The adapter whose GUID is `name` (empty: the one holding `address`), as GetAdaptersInfo
// gives it now.
bool Find(const std::string& name, const std::string& address, AdapterInfo* out, bool* linkUp,
          AdapterIdentity* identity) {
  ULONG size = 0;
  DWORD r = GetAdaptersInfo(nullptr, &size);
  if (r != ERROR_SUCCESS && r != ERROR_BUFFER_OVERFLOW) return false;
  auto* head = static_cast<IP_ADAPTER_INFO*>(std::malloc(size));
  if (head == nullptr) return false;
  bool found = false;
  if (GetAdaptersInfo(head, &size) == ERROR_SUCCESS) {
    for (const IP_ADAPTER_INFO* a = head; a != nullptr && !found; a = a->Next) {
      const std::string guid = Text(a->AdapterName, sizeof a->AdapterName);
      const IP_ADDR_STRING* at = &a->IpAddressList;  // by name: the first address
      if (name.empty()) {
        while (at != nullptr && Text(at->IpAddress.String, sizeof at->IpAddress.String) != address) at = at->Next;
        if (at == nullptr) continue;
      } else if (name != guid) {
        continue;
      }
      AdapterInfo info;
      info.name = guid;
      info.description = guid;
      info.index = a->Index;
      info.ipv4 = Text(at->IpAddress.String, sizeof at->IpAddress.String);
      if (info.ipv4.empty()) info.ipv4 = "0.0.0.0";
      if (identity != nullptr) {
        identity->hardware.clear();  // the GUID tells adapters apart
        identity->prefix = info.ipv4 == "0.0.0.0" ? 0 : PrefixOfMask(Text(at->IpMask.String, sizeof at->IpMask.String));
      }
      // The system takes the addresses off an adapter whose cable is out, so an address is
      // the sign of a usable link here.
      *linkUp = true;
      *out = std::move(info);
      found = true;
    }
  }
  std::free(head);
  return found;
}

// Raised by WakeAdapterWaits; every Wait waits on it beside the change notices.
HANDLE WakeEvent() {
  static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event;
}
const HANDLE g_madeAtStart = WakeEvent();

}  // namespace

bool detail::FindAdapter(const std::string& name, const std::string& address, AdapterInfo* out, bool* linkUp,
                         AdapterIdentity* identity) {
  return Find(name, address, out, linkUp, identity);
}

void WakeAdapterWaits() {
  if (WakeEvent() != nullptr) SetEvent(WakeEvent());
}

struct AdapterChangeWatch::Impl {
  HANDLE event = nullptr;
  HANDLE interfaceNotice = nullptr;
  HANDLE addressNotice = nullptr;
};

namespace {

void WINAPI OnInterfaceChange(PVOID context, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE) {
  SetEvent(static_cast<HANDLE>(context));
}

void WINAPI OnAddressChange(PVOID context, PMIB_UNICASTIPADDRESS_ROW, MIB_NOTIFICATION_TYPE) {
  SetEvent(static_cast<HANDLE>(context));
}

}  // namespace

AdapterChangeWatch::AdapterChangeWatch() : impl_(new Impl) {
  impl_->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (impl_->event == nullptr) return;
  if (NotifyIpInterfaceChange(AF_INET, OnInterfaceChange, impl_->event, FALSE, &impl_->interfaceNotice) != NO_ERROR)
    impl_->interfaceNotice = nullptr;
  if (NotifyUnicastIpAddressChange(AF_INET, OnAddressChange, impl_->event, FALSE, &impl_->addressNotice) != NO_ERROR)
    impl_->addressNotice = nullptr;
}

AdapterChangeWatch::~AdapterChangeWatch() {
  // Cancelling waits for a running callback, so the event outlives every use of it.
  if (impl_->interfaceNotice != nullptr) CancelMibChangeNotify2(impl_->interfaceNotice);
  if (impl_->addressNotice != nullptr) CancelMibChangeNotify2(impl_->addressNotice);
  if (impl_->event != nullptr) CloseHandle(impl_->event);
  delete impl_;
}

bool AdapterChangeWatch::Notifies() const {
  return impl_->interfaceNotice != nullptr || impl_->addressNotice != nullptr;
}

bool AdapterChangeWatch::Wait(int timeoutMs, bool (*stop)()) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMs, 0));
  for (;;) {
    if (stop != nullptr && stop()) return false;
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return false;
    const DWORD slice = static_cast<DWORD>(std::min<ULONGLONG>(end - now, kStopCheckMs));
    HANDLE handles[2];
    DWORD count = 0;
    if (WakeEvent() != nullptr) handles[count++] = WakeEvent();
    const bool notices = impl_->event != nullptr && Notifies();
    if (notices) handles[count++] = impl_->event;
    if (count == 0) {
      Sleep(slice);
      continue;
    }
    const DWORD w = WaitForMultipleObjects(count, handles, FALSE, slice);
    if (notices && w == WAIT_OBJECT_0 + count - 1 && !(stop != nullptr && stop())) return true;
  }
}

}  // namespace platform

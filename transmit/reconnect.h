// What keeps a transmission on the adapter the operator chose, and calm while it cannot send:
// the chosen adapter by identity, the back-off between set-up attempts, the one-sender-per-
// adapter mark, and the stamp of the file that was checked.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/adapters.h"
#include "platform/adapterwatch.h"
#include "platform/filestamp.h"
#include "platform/sendlock.h"

// The adapter a transmission was started on, by what stays true of it while the adapter list
// changes: its system name (Linux: the interface name; Windows: the adapter's GUID), or the
// address it was chosen by, and what it was when it was chosen: its hardware address and its
// IPv4 network. An empty name and address name no adapter: the worker then waits and never
// sends.
struct SChosenAdapter {
  SChosenAdapter() = default;
  SChosenAdapter(std::string name, std::string description)
      : strName(std::move(name)), strDescription(std::move(description)) {}

  std::string strName;
  std::string strDescription;  // as the list gave it when it was chosen, for messages
  // Chosen by this address (the command line's --adapter 10.1.0.1): the adapter that holds it
  // is the one, under whatever name. Empty: chosen by name.
  std::string strAddress;
  // Recorded when it was chosen (SetChosenAdapter), or at the first set-up when the adapter
  // could not be looked at then: its hardware address (platform::AdapterIdentity) and its
  // IPv4 address and prefix, which give its network.
  bool bIdentified = false;
  std::string strHardware;
  bool bNetworkKnown = false;
  std::string strNetAddress;
  unsigned nPrefix = 0;
};

// What the chosen adapter is now, as the worker finds it before a set-up.
enum class AdapterVerdict {
  Usable,         // there, with its hardware address, on its network, with an address and link
  Gone,           // no adapter has its name (or its address) now
  NoAddress,      // there, without an IPv4 address
  NoLink,         // there, with its address, but down or without carrier
  OtherHardware,  // its name (or address) is on a device with another hardware address
  OtherNetwork,   // its address is in another network than the one it had when it was chosen
};

// The rule: whether the adapter found for `chosen` (present: found at all; now, linkUp and id:
// what the lookup gave) is the one the operator chose, and can send. A chosen adapter whose
// identity or network was not yet known takes any (see SChosenAdapter); the caller records it.
AdapterVerdict JudgeAdapter(const SChosenAdapter& chosen, bool present, const platform::AdapterInfo& now,
                            bool linkUp, const platform::AdapterIdentity& id);

// The IPv4 network of an address and prefix length, as text ("10.1.0.0/24"); "" for an
// address that cannot be read or no prefix.
std::string NetworkText(const std::string& address, unsigned prefix);

// Looks the chosen adapter up now (by name, or by address when it was chosen by address).
bool LookUpChosenAdapter(const SChosenAdapter& chosen, platform::AdapterInfo* now, bool* linkUp,
                         platform::AdapterIdentity* id);

// Records what the adapter is now in `chosen` (its identity; its network when it has an
// address). Called at Start; a chosen adapter that cannot be looked at then is identified at
// its first set-up.
void IdentifyChosenAdapter(SChosenAdapter* chosen);

// Why the worker waits now, for the one line that says so. Written by the worker; read by
// whoever shows the transmission. `serial` grows with every new reason, so a reader says each
// one once.
struct SAdapterWait {
  std::uint32_t serial = 0;
  AdapterVerdict verdict = AdapterVerdict::Usable;  // Usable with a cause: the set-up failed
  std::string cause;  // a set-up's failure in words ("UDP port 13456 on 10.1.0.1 is in use
                      // by another program"), or what the adapter is now (OtherHardware, OtherNetwork)
};
void NoteAdapterWait(AdapterVerdict verdict, const std::string& cause);
// Forgets what was handed to a worker that never took it (adapter, mark) and the reason to
// wait: part of ResetTransmissionState.
void ForgetAdapterHandOver();
SAdapterWait AdapterWaitNow();
// The reason in words for the command line's lines: "gone", "without an IPv4 address",
// "without link", "back with another hardware address (...)", "back on another network
// (...)", a set-up's cause; "" when none is known.
std::string AdapterWaitWords(const SAdapterWait& wait);
// Whether the reason is one the operator is told on a line of its own, once: the adapter is
// another one now, or a set-up failed for a cause that is not the adapter's absence.
bool AdapterWaitNeedsItsOwnLine(const SAdapterWait& wait);

// The adapter at `index` among the first ten of `list` (none for any other index).
SChosenAdapter ChosenAdapterAt(const std::vector<platform::AdapterInfo>& list, std::int32_t index);

// The adapter the window's box showed as `shownText` at `index`: the list's entry at that index
// when its description is the one shown, else the one entry of the first ten whose description
// is (the list changed since the box was filled), else none. Only descriptions are compared:
// the address part of a shown entry may be older than the adapter's address.
SChosenAdapter ChosenAdapterShown(const std::vector<platform::AdapterInfo>& list, std::int32_t index,
                                  const std::string& shownText);

// The adapter the operator named with `word` (the command line's --adapter), among `list`:
// an index of the first ten, or a word one adapter only answers to (platform::AdapterAnswersTo:
// its system or friendly name, its IPv4 address (then it is chosen by that address), its entry
// text, the beginning of its description); without a word, the one adapter that has an IPv4
// address. The entry found in *entry, when given. On failure, one line in *error saying why
// and naming the adapters there are.
// `noun` is what the error calls an adapter ("adapter"; the device simulator's "interface").
bool ChosenAdapterNamed(const std::vector<platform::AdapterInfo>& list, const std::string& word,
                        SChosenAdapter* chosen, platform::AdapterInfo* entry, std::string* error,
                        const std::string& noun = "adapter");

// Hands the chosen adapter to the next worker that starts, identified (IdentifyChosenAdapter)
// unless it already is. Written by the starting thread
// before the worker exists, as the header template is; the worker takes it at its start. A
// worker that finds none takes the adapter its index names at that moment.
void SetChosenAdapter(const SChosenAdapter& chosen);
SChosenAdapter TakeChosenAdapter(std::int32_t index);

// Set-up attempts that keep failing are spaced: the first retry after kRetryFirstMs, each
// next one twice as late, never later than kRetryMaxMs; after a set-up that sent, retries
// start fast again. A notice that an adapter changed ends a wait early.
inline constexpr int kRetryFirstMs = 50;
// Whether a waiting worker wakes on the system's notice of adapter changes (true unless a
// benchmark turns it off to measure the plain back-off).
inline std::atomic<bool> g_bWakeOnAdapterNotices{true};
inline constexpr int kRetryMaxMs = 1000;
int NextRetryDelayMs(int previousMs);

// While sending, the chosen adapter is looked at again every this many datagrams (about a
// second): gone, without its address or without its link, the send loop ends as after a
// datagram that could not be sent.
inline constexpr std::uint32_t kAdapterCheckEvery = 1024;

// The mark that no other sender on this host sends on the chosen adapter; held by the
// starter and handed to the worker, which lets go of it when it ends.
void SetSendLock(std::unique_ptr<platform::AdapterSendLock> lock);
std::unique_ptr<platform::AdapterSendLock> TakeSendLock();

// The stamp of the file as MeasureBinFile measured it at Start: the send loop sends only while
// the file is still that one.
void SetCheckedFileStamp(const platform::FileStamp& stamp);
bool CheckedFileStamp(platform::FileStamp* out);
void ClearCheckedFileStamp();

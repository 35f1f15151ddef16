/*
 * Holds the hand-over between the thread that starts a transmission and its worker, plus the rules
 * for finding and judging the chosen adapter. The starter resolves the operator's choice (an
 * index, a box's shown text or a command-line word) into an SChosenAdapter and records its
 * hardware and network. It then leaves the adapter, the send mark and the checked file stamp here
 * under g_chosenMutex. The worker takes each once with its Take function; ForgetAdapterHandOver
 * clears whatever was never taken. Before each set-up the worker judges the adapter found now
 * against what was recorded, and notes why it waits under a separate mutex.
 */
#include "transmit/reconnect.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/adapter_match.h"
#include "platform/socket.h"
#include "platform/utf8.h"
#include "transmit/sender.h"

namespace {

// Taken by the starting thread and the worker at distinct moments; the mutex only keeps a
// worker that outlived a Stop from reading a half-written record.
std::mutex g_chosenMutex;
// Tells a handed-over adapter apart from the default-constructed g_chosen; TakeChosenAdapter
// clears it, so a hand-over is taken at most once.
bool g_bChosenSet = false;
SChosenAdapter g_chosen;
// Moved out by TakeSendLock, which leaves it null: a second take gets nothing.
std::unique_ptr<platform::AdapterSendLock> g_pendingLock;

std::mutex g_waitMutex;
SAdapterWait g_wait;

// Guarded by g_chosenMutex as well, in every function below that touches it.
bool g_bStampSet = false;
platform::FileStamp g_checkedStamp;

std::string ShownDescription(const std::string& shownText) {
  const std::size_t cut = shownText.rfind("...IP:");
  return cut == std::string::npos ? shownText : shownText.substr(0, cut);
}

// Puts the list's own entry text through the same cut, so both sides of a comparison have the same
// form.
std::string ListedDescription(const platform::AdapterInfo& a) {
  return ShownDescription(platform::AdapterEntryText(a));
}

}  // namespace

SChosenAdapter ChosenAdapterAt(const std::vector<platform::AdapterInfo>& list, std::int32_t index) {
  // A negative index, one past the first kAdaptersConsidered, or one past the list gives an empty
  // record, which names no adapter.
  if (index < 0 || static_cast<std::size_t>(index) >= platform::kAdaptersConsidered || static_cast<std::size_t>(index) >= list.size()) return {};
  const platform::AdapterInfo& a = list[static_cast<std::size_t>(index)];
  return {a.name, a.description};
}

SChosenAdapter ChosenAdapterShown(const std::vector<platform::AdapterInfo>& list, std::int32_t index,
                                  const std::string& shownText) {
  const std::string shown = ShownDescription(shownText);
  const SChosenAdapter atIndex = ChosenAdapterAt(list, index);
  // A non-empty name means the index passed ChosenAdapterAt's bounds check, so indexing the list
  // here is in range.
  if (!atIndex.strName.empty() && ListedDescription(list[static_cast<std::size_t>(index)]) == shown) return atIndex;
  const std::size_t n = std::min(list.size(), platform::kAdaptersConsidered);
  std::int32_t match = -1;
  for (std::size_t i = 0; i < n; ++i) {
    if (ListedDescription(list[i]) != shown) continue;
    if (match >= 0) return {};  // two adapters look the same: neither is taken for the other
    match = static_cast<std::int32_t>(i);
  }
  return match >= 0 ? ChosenAdapterAt(list, match) : SChosenAdapter{};
}

std::string NetworkText(const std::string& address, unsigned prefix) {
  // The memcpy reads the bytes in memory order, which for network byte order is most significant
  // first on any host.
  const std::uint32_t net = platform::InetAddr(address.c_str());  // network byte order
  if (address.empty() || net == platform::kAddrNone || prefix > 32) return {};
  std::uint8_t b[4];
  std::memcpy(b, &net, sizeof b);
  std::uint32_t host = static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
                       static_cast<std::uint32_t>(b[2]) << 8 | b[3];
  host &= prefix == 0 ? 0u : ~0u << (32 - prefix);
  return std::to_string(host >> 24) + "." + std::to_string(host >> 16 & 255) + "." + std::to_string(host >> 8 & 255) +
         "." + std::to_string(host & 255) + "/" + std::to_string(prefix);
}

AdapterVerdict JudgeAdapter(const SChosenAdapter& chosen, bool present, const platform::AdapterInfo& now,
                            bool linkUp, const platform::AdapterIdentity& id) {
  // The order decides the verdict when several tests fail: hardware is judged before the address,
  // and link only for an adapter that passed every other test.
  if (!present) return AdapterVerdict::Gone;
  if (chosen.bIdentified && id.hardware != chosen.strHardware) return AdapterVerdict::OtherHardware;
  if (now.ipv4.empty() || now.ipv4 == "0.0.0.0") return AdapterVerdict::NoAddress;
  if (chosen.bNetworkKnown &&
      NetworkText(now.ipv4, id.prefix) != NetworkText(chosen.strNetAddress, chosen.nPrefix))
    return AdapterVerdict::OtherNetwork;
  return linkUp ? AdapterVerdict::Usable : AdapterVerdict::NoLink;
}

bool LookUpChosenAdapter(const SChosenAdapter& chosen, platform::AdapterInfo* now, bool* linkUp,
                         platform::AdapterIdentity* id) {
  // An adapter chosen by address is looked up by that address alone. Without either an address or
  // a name, the lookup fails without asking the platform.
  if (!chosen.strAddress.empty()) return platform::FindAdapterByAddress(chosen.strAddress, now, linkUp, id);
  return !chosen.strName.empty() && platform::FindAdapterByName(chosen.strName, now, linkUp, id);
}

void IdentifyChosenAdapter(SChosenAdapter* chosen) {
  platform::AdapterInfo now;
  bool linkUp = false;
  platform::AdapterIdentity id;
  if (!LookUpChosenAdapter(*chosen, &now, &linkUp, &id)) return;
  // Only fields not yet known are filled, so a call at the first set-up keeps what Start recorded.
  // The network is taken only once a real address is seen.
  if (!chosen->bIdentified) {
    chosen->bIdentified = true;
    chosen->strHardware = id.hardware;
  }
  if (!chosen->bNetworkKnown && now.ipv4 != "0.0.0.0" && !now.ipv4.empty()) {
    chosen->bNetworkKnown = true;
    chosen->strNetAddress = now.ipv4;
    chosen->nPrefix = id.prefix;
  }
}

void NoteAdapterWait(AdapterVerdict verdict, const std::string& cause) {
  std::lock_guard<std::mutex> guard(g_waitMutex);
  // The same verdict and cause again leave the serial alone, so readers say it once. The serial
  // check lets the very first note through even when it matches the default state.
  if (g_wait.serial != 0 && g_wait.verdict == verdict && g_wait.cause == cause) return;
  g_wait.verdict = verdict;
  g_wait.cause = cause;
  ++g_wait.serial;
}

// The two mutexes are taken one after the other, never nested.
void ForgetAdapterHandOver() {
  {
    std::lock_guard<std::mutex> guard(g_chosenMutex);
    g_bChosenSet = false;
    g_chosen = {};
    g_pendingLock.reset();
  }
  std::lock_guard<std::mutex> guard(g_waitMutex);
  g_wait = {};
}

SAdapterWait AdapterWaitNow() {
  std::lock_guard<std::mutex> guard(g_waitMutex);
  return g_wait;
}

std::string AdapterWaitWords(const SAdapterWait& wait) {
  switch (wait.verdict) {
    case AdapterVerdict::Gone: return "gone";
    case AdapterVerdict::NoAddress: return "without an IPv4 address";
    case AdapterVerdict::NoLink: return "without link";
    case AdapterVerdict::OtherHardware: return "back with another hardware address (" + wait.cause + ")";
    case AdapterVerdict::OtherNetwork: return "back on another network (" + wait.cause + ")";
    case AdapterVerdict::Usable: return wait.cause;
  }
  // Reached only for a value outside the enumeration.
  return {};
}

bool AdapterWaitNeedsItsOwnLine(const SAdapterWait& wait) {
  return wait.verdict == AdapterVerdict::OtherHardware || wait.verdict == AdapterVerdict::OtherNetwork ||
         (wait.verdict == AdapterVerdict::Usable && !wait.cause.empty());
}

namespace {

bool AllDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// "v0 (10.77.0.1), b0 (0.0.0.0)": adapters as an error names them, on one line (on Windows
// by friendly name and entry text).
std::string AdapterNames(const std::vector<const platform::AdapterInfo*>& some) {
  std::string out;
  for (const platform::AdapterInfo* a : some) {
    if (!out.empty()) out += ", ";
    out += platform::AdapterLabel(*a, a->name + " (" + a->ipv4 + ")");
  }
  return out.empty() ? "none" : out;
}

}  // namespace

bool ChosenAdapterNamed(const std::vector<platform::AdapterInfo>& list, const std::string& word,
                        SChosenAdapter* chosen, platform::AdapterInfo* entry, std::string* error,
                        const std::string& noun) {
  // every feeds the error messages; fits collects the candidates.
  std::vector<const platform::AdapterInfo*> every, fits;
  for (const platform::AdapterInfo& a : list) every.push_back(&a);
  auto take = [&](const platform::AdapterInfo& a) {
    *chosen = {a.name, a.description};
    // Chosen by its address: the stream follows the address, never the name.
    if (!word.empty() && a.ipv4 == word && a.name != word) chosen->strAddress = word;
    if (entry != nullptr) *entry = a;
    return true;
  };
  if (word.empty()) {
    for (const platform::AdapterInfo& a : list)
      if (a.ipv4 != "0.0.0.0") fits.push_back(&a);
    if (fits.size() == 1) return take(*fits[0]);
    *error = fits.empty() ? "no adapter has an IPv4 address; name one with --adapter: " + AdapterNames(every)
                          : "several adapters have an IPv4 address; name one with --adapter: " + AdapterNames(fits);
    return false;
  }
  if (AllDigits(word)) {
    const std::size_t listed = std::min(list.size(), platform::kAdaptersConsidered);
    // The length test keeps stoul from overflowing on a long digit string. Example: "3" with 5
    // listed takes list[3], while "12" fails.
    if (word.size() <= 2 && std::stoul(word) < listed) return take(list[std::stoul(word)]);
    *error = "no " + noun + " with index " + word + " (`upgrade-cli adapters` lists " + std::to_string(listed) +
             (listed == 1 ? " adapter)" : " adapters)");
    return false;
  }
  fits = platform::AdaptersAnswering(list, word);
  if (fits.size() == 1) return take(*fits[0]);
  *error = fits.empty() ? "no " + noun + " \"" + word + "\"; the " + noun + "s are: " + AdapterNames(every)
                        : "\"" + word + "\" fits " + std::to_string(fits.size()) + " " + noun +
                              "s; name one of them: " + AdapterNames(fits);
  return false;
}

void SetChosenAdapter(const SChosenAdapter& chosen) {
  // The lookup runs before the lock is taken, so the mutex covers only the copy.
  SChosenAdapter identified = chosen;
  if (!identified.bIdentified) IdentifyChosenAdapter(&identified);
  std::lock_guard<std::mutex> guard(g_chosenMutex);
  g_chosen = identified;
  g_bChosenSet = true;
}

SChosenAdapter TakeChosenAdapter(std::int32_t index) {
  {
    std::lock_guard<std::mutex> guard(g_chosenMutex);
    if (g_bChosenSet) {
      g_bChosenSet = false;
      return g_chosen;
    }
  }
  std::vector<platform::AdapterInfo> list;
  // No hand-over: the adapter at the index now. If the list cannot be read, the result is empty
  // and the worker waits.
  if (platform::ListAdapters(list) != platform::AdapterListStatus::Ok) return {};
  return ChosenAdapterAt(list, index);
}

int NextRetryDelayMs(int previousMs) {
  // From 0 the delays run 50, 100, 200, 400, 800, then 1000 for good. Comparing with half the
  // maximum stops the doubling at the bound without overflow.
  if (previousMs <= 0) return kRetryFirstMs;
  return previousMs >= kRetryMaxMs / 2 ? kRetryMaxMs : previousMs * 2;
}

void SetSendLock(std::unique_ptr<platform::AdapterSendLock> lock) {
  std::lock_guard<std::mutex> guard(g_chosenMutex);
  g_pendingLock = std::move(lock);
}

std::unique_ptr<platform::AdapterSendLock> TakeSendLock() {
  std::lock_guard<std::mutex> guard(g_chosenMutex);
  return std::move(g_pendingLock);
}

void SetCheckedFileStamp(const platform::FileStamp& stamp) {
  std::lock_guard<std::mutex> guard(g_chosenMutex);
  g_checkedStamp = stamp;
  g_bStampSet = true;
}

bool CheckedFileStamp(platform::FileStamp* out) {
  std::lock_guard<std::mutex> guard(g_chosenMutex);
  // *out is left untouched when no stamp is set.
  if (g_bStampSet) *out = g_checkedStamp;
  return g_bStampSet;
}

void ClearCheckedFileStamp() {
  std::lock_guard<std::mutex> guard(g_chosenMutex);
  g_bStampSet = false;
}

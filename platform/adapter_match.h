// An adapter against the word an operator names it by (`upgrade-cli send --adapter`,
// `upgrade-devsim -i`), and how messages name an adapter back. Neutral: the same rules on
// every system, over what platform::ListAdapters gives.
#pragma once

#include <string>
#include <vector>

#include "platform/adapters.h"
#include "platform/utf8.h"

namespace platform {

// How well an adapter answers to a word: Exact for its system name (an interface name, a
// GUID on Windows), its friendly name (letter case ignored, as Windows ignores it), its IPv4
// address or the adapter box's entry text (what `upgrade-cli adapters` prints); Prefix for
// the beginning of its description (ASCII letters without case, as the window's box search); None otherwise, and for an empty
// word. An index of the adapter list is the caller's: it depends on the list, not the adapter.
enum class AdapterMatch { None, Prefix, Exact };



inline AdapterMatch AdapterAnswersTo(const AdapterInfo& a, const std::string& word) {
  if (word.empty()) return AdapterMatch::None;
  if (word == a.name || word == a.ipv4 || word == AdapterEntryText(a)) return AdapterMatch::Exact;
  if (!a.friendlyName.empty() && word.size() == a.friendlyName.size() && StartsWithNoCase(a.friendlyName, word))
    return AdapterMatch::Exact;
  if (StartsWithNoCase(a.description, word)) return AdapterMatch::Prefix;
  return AdapterMatch::None;
}

// The adapters of `all` that answer best to word: those that answer exactly, else those
// whose description begins with it; empty when none does.
inline std::vector<const AdapterInfo*> AdaptersAnswering(const std::vector<AdapterInfo>& all, const std::string& word) {
  std::vector<const AdapterInfo*> exact, prefix;
  for (const AdapterInfo& a : all) {
    const AdapterMatch m = AdapterAnswersTo(a, word);
    if (m == AdapterMatch::Exact) exact.push_back(&a);
    if (m == AdapterMatch::Prefix) prefix.push_back(&a);
  }
  return exact.empty() ? prefix : exact;
}

// How a message names an adapter. Where its system name is the name the operator knows
// (Linux), `plain`, the form the message gives (the name, or the entry text); where it is not
// (Windows, a GUID), the friendly name and the entry text: "Ethernet 2" (Intel(R)
// ...IP:10.77.0.1), or the entry text alone when the system gave no friendly name. Never the
// GUID alone.
inline std::string AdapterLabel(const AdapterInfo& a, const std::string& plain) {
  if (a.friendlyName == a.name) return plain;
  if (a.friendlyName.empty()) return AdapterEntryText(a);
  return "\"" + a.friendlyName + "\" (" + AdapterEntryText(a) + ")";
}

}  // namespace platform

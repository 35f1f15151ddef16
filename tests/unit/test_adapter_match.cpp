// Which adapter an operator's word names (`upgrade-cli send --adapter`, `upgrade-devsim -i`),
// and how messages name an adapter back: tables of adapter lists as Windows and Linux give
// them, each word with the adapter a person reading the list means by it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/adapter_match.h"
#include "platform/adapters.h"

namespace {

using platform::AdapterInfo;

AdapterInfo Win(const char* guid, const char* friendly, const char* description, const char* ipv4, unsigned index) {
  AdapterInfo a;
  a.name = guid;
  a.friendlyName = friendly;
  a.description = description;
  a.ipv4 = ipv4;
  a.index = index;
  return a;
}

AdapterInfo Lin(const char* name, const char* model, const char* ipv4, unsigned index) {
  AdapterInfo a;
  a.name = name;
  a.friendlyName = name;
  a.description = *model ? std::string(name) + " " + model : std::string(name);
  a.ipv4 = ipv4;
  a.index = index;
  return a;
}

// A Windows PC: two wired adapters of one model, Wi-Fi, a VPN adapter without address.
const std::vector<AdapterInfo> kWindows = {
    Win("{4A1C7E20-0D5B-4C3E-9A51-0B2F6E1D0001}", "Ethernet", "Intel(R) Ethernet Connection (7) I219-LM",
        "192.168.1.20", 7),
    Win("{4A1C7E20-0D5B-4C3E-9A51-0B2F6E1D0002}", "Ethernet 2", "Intel(R) Ethernet Connection (7) I219-LM #2",
        "10.77.0.1", 12),
    Win("{9F00AA31-7C44-4E0B-8D2A-77E0C3B40003}", "Wi-Fi", "Intel(R) Wi-Fi 6 AX201 160MHz", "192.168.8.31", 18),
    Win("{00000002-0000-0000-0000-4E6574446576}", "VPN", "TAP-Windows Adapter V9", "0.0.0.0", 21),
};

// A Linux host: the test segment's ends and a wired adapter with a model.
const std::vector<AdapterInfo> kLinux = {
    Lin("enp3s0", "Ethernet Connection I219-LM", "192.168.1.5", 2),
    Lin("v0", "", "10.77.0.1", 5),
    Lin("v01", "", "0.0.0.0", 6),
    Lin("b0", "", "0.0.0.0", 9),
};

struct Row {
  const char* word;
  const std::vector<AdapterInfo>* list;
  std::vector<int> meant;  // positions in the list the word fits (best kind of match only)
};

TEST(AdapterMatch, AWordFitsTheAdaptersAPersonMeansByIt) {
  const Row rows[] = {
      // Windows: the friendly name, in any letter case.
      {"Ethernet 2", &kWindows, {1}},
      {"ethernet 2", &kWindows, {1}},
      {"Wi-Fi", &kWindows, {2}},
      {"WI-FI", &kWindows, {2}},
      // One adapter's whole friendly name, not the beginning of another's.
      {"Ethernet", &kWindows, {0}},
      // The GUID still, and the address.
      {"{4A1C7E20-0D5B-4C3E-9A51-0B2F6E1D0002}", &kWindows, {1}},
      {"{00000002-0000-0000-0000-4E6574446576}", &kWindows, {3}},
      {"10.77.0.1", &kWindows, {1}},
      {"192.168.8.31", &kWindows, {2}},
      // The entry text `upgrade-cli adapters` prints (the description cut to 45 bytes).
      {"Intel(R) Ethernet Connection (7) I219-LM #2...IP:10.77.0.1", &kWindows, {1}},
      {"TAP-Windows Adapter V9...IP:0.0.0.0", &kWindows, {3}},
      // A description's beginning: unique, shared, or an exact name ahead of prefixes.
      {"tap-win", &kWindows, {3}},
      {"Intel(R) Wi", &kWindows, {2}},
      {"Intel(R) Ethernet", &kWindows, {0, 1}},
      {"Intel", &kWindows, {0, 1, 2}},
      {"0.0.0.0", &kWindows, {3}},
      // Nothing: a part of a friendly name, a GUID's part, another address, empty.
      {"Ether", &kWindows, {}},
      {"Ethernet 3", &kWindows, {}},
      {"4A1C7E20", &kWindows, {}},
      {"10.77.0.2", &kWindows, {}},
      {"", &kWindows, {}},
      // Linux: the interface name; a name that begins another's is that one, not both.
      {"v0", &kLinux, {1}},
      {"v01", &kLinux, {2}},
      {"enp3s0", &kLinux, {0}},
      {"enp3s0 Ethernet", &kLinux, {0}},
      {"enp", &kLinux, {0}},
      {"v", &kLinux, {1, 2}},
      {"0.0.0.0", &kLinux, {2, 3}},
      {"10.77.0.1", &kLinux, {1}},
      {"v0...IP:10.77.0.1", &kLinux, {1}},
      {"eth0", &kLinux, {}},
  };
  for (const Row& r : rows) {
    const std::vector<const AdapterInfo*> got = platform::AdaptersAnswering(*r.list, r.word);
    std::vector<int> positions;
    for (const AdapterInfo* a : got) positions.push_back(static_cast<int>(a - r.list->data()));
    EXPECT_EQ(positions, r.meant) << "word \"" << r.word << "\"";
  }
}

TEST(AdapterMatch, KindsOfMatch) {
  const struct {
    const char* word;
    platform::AdapterMatch kind;
  } rows[] = {
      {"Ethernet 2", platform::AdapterMatch::Exact},
      {"{4A1C7E20-0D5B-4C3E-9A51-0B2F6E1D0002}", platform::AdapterMatch::Exact},
      {"10.77.0.1", platform::AdapterMatch::Exact},
      {"Intel(R) Ethernet Connection (7) I219-LM #2...IP:10.77.0.1", platform::AdapterMatch::Exact},
      {"intel(r) ethernet connection (7) i219-lm #2", platform::AdapterMatch::Prefix},
      {"Intel(R) Ethernet Connection (7) I219-LM #2 and more", platform::AdapterMatch::None},
      {"Ethernet", platform::AdapterMatch::None},
      {"", platform::AdapterMatch::None},
  };
  for (const auto& r : rows)
    EXPECT_EQ(platform::AdapterAnswersTo(kWindows[1], r.word), r.kind) << "word \"" << r.word << "\"";
}

TEST(AdapterMatch, MessagesNameAWindowsAdapterByItsFriendlyNameAndEntry) {
  const std::string guid = "{4A1C7E20-0D5B-4C3E-9A51-0B2F6E1D0002}";
  EXPECT_EQ(platform::AdapterLabel(kWindows[1], guid),
            "\"Ethernet 2\" (Intel(R) Ethernet Connection (7) I219-LM #2...IP:10.77.0.1)");
  // Without a friendly name from the system: the entry text, still not the GUID.
  AdapterInfo bare = kWindows[1];
  bare.friendlyName.clear();
  EXPECT_EQ(platform::AdapterLabel(bare, guid), "Intel(R) Ethernet Connection (7) I219-LM #2...IP:10.77.0.1");
  // On Linux the message's own form, unchanged.
  EXPECT_EQ(platform::AdapterLabel(kLinux[1], "v0"), "v0");
  EXPECT_EQ(platform::AdapterLabel(kLinux[1], "v0 (10.77.0.1)"), "v0 (10.77.0.1)");
  for (const AdapterInfo& a : kWindows) EXPECT_EQ(platform::AdapterLabel(a, a.name).find(a.name), std::string::npos);
}

}  // namespace

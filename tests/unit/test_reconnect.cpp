// What keeps a transmission on the chosen adapter: the adapter the window's box showed, the
// spacing of set-up attempts, the one-sender mark, and the stamp that tells a changed file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/adapterwatch.h"
#include "platform/filestamp.h"
#include "platform/openfile.h"
#include "platform/sendlock.h"
#include "tests/unit/temp_file.h"
#include "transmit/reconnect.h"

namespace {

// Sets only name, description and IPv4 address; every other field keeps its default, so the rows
// below differ only in what these three carry.
platform::AdapterInfo Adapter(const std::string& name, const std::string& description, const std::string& ipv4) {
  platform::AdapterInfo a;
  a.name = name;
  a.description = description;
  a.ipv4 = ipv4;
  return a;
}

// The rows build their shown text with the same function that fills the box, so a change to the
// entry's format cannot make the table disagree with the box.
std::string Shown(const platform::AdapterInfo& a) { return platform::AdapterEntryText(a); }

// The rows show the rule: the shown text decides and the index only settles a tie. An out-of-range
// index still finds eth1 by its text, while a gone adapter gives no name even with another at its
// index. eth1 with a new address is still taken, so the address cannot be part of what must agree.
// Two alike give a name only when the index points at one of them.
TEST(ChosenAdapterTest, TheAdapterTheBoxShowedIsTakenByDescription) {
  const auto eth0 = Adapter("eth0", "eth0 Intel Ethernet", "10.0.0.1");
  const auto eth1 = Adapter("eth1", "eth1 Realtek USB", "10.0.1.1");
  const auto eth1NewAddress = Adapter("eth1", "eth1 Realtek USB", "10.0.1.99");
  const auto usb = Adapter("usb0", "usb0 " + std::string(60, 'x'), "10.0.2.1");  // cut at 45 bytes in the box
  const auto twinA = Adapter("{A}", "Intel(R) Ethernet", "10.0.3.1");
  const auto twinB = Adapter("{B}", "Intel(R) Ethernet", "10.0.4.1");
  struct Row {
    const char* what;
    std::vector<platform::AdapterInfo> now;  // the list at Start
    int index;                               // the box's selection
    std::string shown;                       // its text
    std::string want;                        // the name taken; "" for none
  } rows[] = {
      {"unchanged list", {eth0, eth1}, 1, Shown(eth1), "eth1"},
      {"an adapter before it went", {eth1}, 1, Shown(eth1), "eth1"},
      {"reordered: the index names another", {eth1, eth0}, 1, Shown(eth1), "eth1"},
      {"its address changed since the box was filled", {eth0, eth1NewAddress}, 1, Shown(eth1), "eth1"},
      {"the shown adapter is gone", {eth0}, 1, Shown(eth1), ""},
      {"the shown adapter is gone, another at its index", {eth0, usb}, 1, Shown(eth1), ""},
      {"a long description, cut in the box", {eth0, usb}, 1, Shown(usb), "usb0"},
      {"two alike, the index names one of them", {twinA, twinB}, 1, Shown(twinB), "{B}"},
      {"two alike, the index names neither", {eth0, twinA, twinB}, 0, Shown(twinB), ""},
      {"nothing selected", {eth0, eth1}, -1, "", ""},
      {"an empty list", {}, 0, Shown(eth0), ""},
  };
  // An empty strName is how ChosenAdapterShown reports that no adapter is taken.
  for (const Row& r : rows) EXPECT_EQ(ChosenAdapterShown(r.now, r.index, r.shown).strName, r.want) << r.what;
}

// Twelve adapters named e0 to e11, each described by its own name: index 9 is the last accepted,
// and 10 and -1 both give no adapter.
TEST(ChosenAdapterTest, AnIndexNamesOnlyTheFirstTen) {
  std::vector<platform::AdapterInfo> list;
  for (int i = 0; i < 12; ++i) {
    const std::string name = std::string(1, 'e').append(std::to_string(i));
    list.push_back(Adapter(name, name, "0.0.0.0"));
  }
  EXPECT_EQ(ChosenAdapterAt(list, 9).strName, "e9");
  EXPECT_EQ(ChosenAdapterAt(list, 10).strName, "");
  EXPECT_EQ(ChosenAdapterAt(list, -1).strName, "");
}

// The hand-over is shared state consumed on taking: SetChosenAdapter must come before
// TakeChosenAdapter, and each hand-over feeds one worker only.
TEST(ChosenAdapterTest, TheWorkerTakesWhatTheStarterLeftOnce) {
  SetChosenAdapter({"v7", "v7 test"});
  EXPECT_EQ(TakeChosenAdapter(-1).strName, "v7");
  EXPECT_EQ(TakeChosenAdapter(-1).strName, "");  // taken: the next worker without one gets none for -1
}

// The identity rule over the cases an operator meets: the adapter chosen (by name or address,
// identified or not yet) against what is found under its name now. The expected verdicts are
// written from the cases, not from the rule.
TEST(AdapterIdentityTest, OnlyTheChosenDeviceOnItsNetworkSends) {
  // A null hardware means the adapter was not identified when chosen, and a null address means its
  // network is unknown. An empty but non-null hardware, as in the last row, means identified as
  // having no hardware address.
  auto chosen = [](const char* hardware, const char* address, unsigned prefix) {
    SChosenAdapter c{"a0", "a0"};
    c.bIdentified = hardware != nullptr;
    c.strHardware = hardware != nullptr ? hardware : "";
    c.bNetworkKnown = address != nullptr;
    c.strNetAddress = address != nullptr ? address : "";
    c.nPrefix = prefix;
    return c;
  };
  auto found = [](const char* address, const char* hardware, unsigned prefix) {
    platform::AdapterIdentity id;
    id.hardware = hardware;
    id.prefix = prefix;
    return std::make_pair(Adapter("a0", "a0", address), id);
  };
  // Two different hardware addresses, one for the chosen device and one for another device.
  const char* kA = "02:00:0a:01:00:01";
  const char* kB = "02:00:0a:02:00:01";
  struct Row {
    const char* what;
    SChosenAdapter chosen;
    bool present;
    std::pair<platform::AdapterInfo, platform::AdapterIdentity> now;
    bool linkUp;
    AdapterVerdict want;
  } rows[] = {
      {"the same device on its network", chosen(kA, "10.1.0.1", 24), true, found("10.1.0.1", kA, 24), true,
       AdapterVerdict::Usable},
      {"gone", chosen(kA, "10.1.0.1", 24), false, found("0.0.0.0", "", 0), false, AdapterVerdict::Gone},
      {"another device renamed to its name", chosen(kA, "10.1.0.1", 24), true, found("10.2.0.1", kB, 24), true,
       AdapterVerdict::OtherHardware},
      {"another device under its name, on its network", chosen(kA, "10.1.0.1", 24), true,
       found("10.1.0.9", kB, 24), true, AdapterVerdict::OtherHardware},
      {"another device without an address", chosen(kA, "10.1.0.1", 24), true, found("0.0.0.0", kB, 0), true,
       AdapterVerdict::OtherHardware},
      {"a device without a hardware address under the name", chosen(kA, "10.1.0.1", 24), true,
       found("10.1.0.1", "", 24), true, AdapterVerdict::OtherHardware},
      {"the same device on another network", chosen(kA, "10.1.0.1", 24), true, found("10.2.0.1", kA, 24), true,
       AdapterVerdict::OtherNetwork},
      {"the same address with another prefix", chosen(kA, "10.1.0.1", 24), true, found("10.1.0.1", kA, 16), true,
       AdapterVerdict::OtherNetwork},
      {"replugged: the same device, another address on its network", chosen(kA, "10.1.0.1", 24), true,
       found("10.1.0.77", kA, 24), true, AdapterVerdict::Usable},
      {"its address gone", chosen(kA, "10.1.0.1", 24), true, found("0.0.0.0", kA, 0), true, AdapterVerdict::NoAddress},
      {"no link", chosen(kA, "10.1.0.1", 24), true, found("10.1.0.1", kA, 24), false, AdapterVerdict::NoLink},
      {"a /32 network", chosen(kA, "10.1.0.1", 32), true, found("10.1.0.2", kA, 32), true,
       AdapterVerdict::OtherNetwork},
      {"chosen without an address: any network of the same device", chosen(kA, nullptr, 0), true,
       found("192.168.5.5", kA, 24), true, AdapterVerdict::Usable},
      {"not identified when chosen: what it is now", chosen(nullptr, nullptr, 0), true, found("10.2.0.1", kB, 24),
       true, AdapterVerdict::Usable},
      {"a device without a hardware address, chosen so (Windows, a tunnel)", chosen("", "10.1.0.1", 24), true,
       found("10.1.0.1", "", 24), true, AdapterVerdict::Usable},
  };
  for (const Row& r : rows)
    EXPECT_EQ(JudgeAdapter(r.chosen, r.present, r.now.first, r.linkUp, r.now.second), r.want) << r.what;
}

TEST(AdapterIdentityTest, NetworkTextMasksTheAddress) {
  const struct {
    const char* address;
    unsigned prefix;
    const char* want;
  } rows[] = {
      {"10.1.0.1", 24, "10.1.0.0/24"},     {"10.1.200.1", 16, "10.1.0.0/16"}, {"192.168.7.129", 25, "192.168.7.128/25"},
      {"10.1.0.1", 32, "10.1.0.1/32"},     {"10.1.0.1", 0, "0.0.0.0/0"},     {"172.31.255.255", 12, "172.16.0.0/12"},
      {"not an address", 24, ""},          {"", 24, ""},                     {"10.1.0.1", 33, ""},
  };
  // An address that does not parse, an empty one, or a prefix over 32 gives an empty text, not a
  // guess.
  for (const auto& r : rows) EXPECT_EQ(NetworkText(r.address, r.prefix), r.want) << r.address << "/" << r.prefix;
}

// Starts from 0, which gives the first delay of 50. Each call then doubles the one before: 400
// gives 800, and 800 would give 1600 but reads 1000, where it stays.
TEST(RetryDelayTest, DoublesFromFiftyMillisecondsToOneSecond) {
  const int want[] = {50, 100, 200, 400, 800, 1000, 1000, 1000};
  int delay = 0;
  for (int w : want) {
    delay = NextRetryDelayMs(delay);
    EXPECT_EQ(delay, w);
  }
  EXPECT_EQ(NextRetryDelayMs(0), kRetryFirstMs);  // after a set-up that sent: fast again
}

// Holding is per name and lasts as long as the returned object. A second try on a held name is
// Busy and leaves its pointer null, another name is unaffected, and resetting the holder frees the
// name for the next try. An empty name gives Failed.
TEST(SendLockTest, OneHolderPerAdapter) {
  std::unique_ptr<platform::AdapterSendLock> first, second, other;
  ASSERT_EQ(platform::TryLockAdapterForSending("test-lock-a", &first), platform::SendLockStatus::Held);
  EXPECT_EQ(platform::TryLockAdapterForSending("test-lock-a", &second), platform::SendLockStatus::Busy);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(platform::TryLockAdapterForSending("test-lock-b", &other), platform::SendLockStatus::Held);
  first.reset();
  EXPECT_EQ(platform::TryLockAdapterForSending("test-lock-a", &second), platform::SendLockStatus::Held);
  EXPECT_EQ(platform::TryLockAdapterForSending("", &first), platform::SendLockStatus::Failed);
}

// The stamp of the open file and the stamp by path must agree for an unchanged file, so either can
// be compared with the other.
TEST(FileStampTest, TellsEveryChangeOfTheFile) {
  TempFile file(std::string(5000, 'a'));
  std::FILE* f = platform::OpenFileForReading(file.path().c_str());
  ASSERT_NE(f, nullptr);
  platform::FileStamp checked, now;
  ASSERT_TRUE(platform::StampOfOpenFile(f, &checked));
  ASSERT_TRUE(platform::StampOfPath(file.path().c_str(), &now));
  EXPECT_EQ(now, checked);
  EXPECT_EQ(checked.size, 5000);

  // Written in place, same size, a later time.
  std::filesystem::last_write_time(file.path(), std::filesystem::last_write_time(file.path()) + std::chrono::seconds(2));
  ASSERT_TRUE(platform::StampOfOpenFile(f, &now));
  EXPECT_NE(now, checked);
  EXPECT_EQ(now.size, 5000);
  // Taken anew so that the next comparison sees only the shortened size, not the earlier time
  // change.
  ASSERT_TRUE(platform::StampOfOpenFile(f, &checked));

  // Cut short.
  std::filesystem::resize_file(file.path(), 100);
  ASSERT_TRUE(platform::StampOfOpenFile(f, &now));
  EXPECT_EQ(now.size, 100);
  EXPECT_NE(now, checked);
  std::fclose(f);
}

// The second file gets the first one's size and last write time, so after the rename only the
// file's identity can tell the stamps apart.
TEST(FileStampTest, TellsAFileReplacedUnderItsName) {
  TempFile file(std::string(300, 'a'));
  TempFile other(std::string(300, 'a'));
  platform::FileStamp before, after;
  ASSERT_TRUE(platform::StampOfPath(file.path().c_str(), &before));
  std::filesystem::last_write_time(other.path(), std::filesystem::last_write_time(file.path()));
  std::filesystem::rename(other.path(), file.path());  // same size, same time, another file
  ASSERT_TRUE(platform::StampOfPath(file.path().c_str(), &after));
  EXPECT_NE(after, before);
  EXPECT_NE(after.fileId, before.fileId);
}

// A folder and a missing path both give no stamp, and a folder cannot be opened for reading
// either.
TEST(FileStampTest, NothingButARegularFileHasOne) {
  platform::FileStamp stamp;
  const std::string folder = std::filesystem::temp_directory_path().string();
  EXPECT_FALSE(platform::StampOfPath(folder.c_str(), &stamp));
  EXPECT_FALSE(platform::StampOfPath((folder + "/upgrade-no-such-file.bin").c_str(), &stamp));
  EXPECT_EQ(platform::OpenFileForReading(folder.c_str()), nullptr);
}

}  // namespace

namespace {

// The system's own list (read only: nothing is sent): every adapter is found again by its name
// (on Windows its GUID) with the same index and address, also when it is chosen from the list
// in another order, as after the list changed.
TEST(AdapterByNameTest, EveryListedAdapterIsFoundByItsNameInAnyOrder) {
  // Uses the real adapter list and skips where listing does not succeed, so the test never fails
  // for want of adapters.
  std::vector<platform::AdapterInfo> list;
  if (platform::ListAdapters(list) != platform::AdapterListStatus::Ok) GTEST_SKIP() << "no adapters here";
  // The reversed list plays a list that changed after the box was filled: index i in it names
  // another adapter, except in the middle, so a correct name can only come from the shown text.
  std::vector<platform::AdapterInfo> reversed(list.rbegin(), list.rend());
  // Kept to the first ten, the indexes ChosenAdapterAt accepts.
  for (std::size_t i = 0; i < list.size() && i < 10; ++i) {
    const SChosenAdapter chosen = ChosenAdapterShown(reversed, static_cast<std::int32_t>(i), Shown(list[i]));
    if (chosen.strName.empty()) continue;  // two adapters described alike: neither is taken
    EXPECT_EQ(chosen.strName, list[i].name);
    platform::AdapterInfo found;
    bool linkUp = false;
    // Each name that was taken must be found again with the same index and address as in the first
    // listing.
    ASSERT_TRUE(platform::FindAdapterByName(chosen.strName, &found, &linkUp)) << list[i].name;
    EXPECT_EQ(found.index, list[i].index) << list[i].name;
    EXPECT_EQ(found.ipv4, list[i].ipv4) << list[i].name;
  }
  platform::AdapterInfo none;
  bool linkUp = false;
  EXPECT_FALSE(platform::FindAdapterByName("{00000000-0000-0000-0000-000000000000}-none", &none, &linkUp));
}

}  // namespace

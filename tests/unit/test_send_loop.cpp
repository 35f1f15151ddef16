// The send loop and the worker on a scripted link, file system and clock: every set-up,
// datagram, pause, wait and close in the order they happen, compared with the stream that the
// file's bytes and the 1024-byte chunk give (computed here, with zlib for the CRCs).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "transmit/datagram.h"
#include "transmit/reconnect.h"
#include "transmit/seams.h"
#include "transmit/sender.h"
#include "transmit/state.h"

namespace {

constexpr std::int64_t kTicksPerMs = 1000;  // the scripted clock counts microseconds
constexpr platform::Socket kSocket = 41;
constexpr const char* kPath = "/scripted/upgrade.bin";
constexpr const char* kNicAddr = "10.9.0.1";
constexpr unsigned kNicIndex = 7;

std::uint32_t Zcrc(const void* p, std::size_t n) {
  return static_cast<std::uint32_t>(crc32(0, static_cast<const Bytef*>(p), static_cast<uInt>(n)));
}

std::string Hex(std::uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// A file on the scripted disk; a file opened shares it until the path is given another one.
struct DiskFile {
  std::string bytes;
  platform::FileStamp stamp;
};

// Link, file system and clock in one, writing what happens to one log. The time between two
// entries, in whole pauses, is written as that many "pause" lines before the later entry.
class World final : public sending::Link, public sending::FileAccess, public pacing::Clock {
 public:
  struct Look {
    bool present = true;
    bool linkUp = true;
  };

  explicit World(const std::string& contents, std::uint32_t pauseMs)
      : original_(contents), pauseTicks_(pauseMs * kTicksPerMs) {
    auto file = std::make_shared<DiskFile>();
    file->bytes = contents;
    file->stamp = {static_cast<std::int64_t>(contents.size()), 1000, 1, 9};
    disk_[kPath] = file;
  }

  // --- the script
  std::vector<std::int32_t> setUps{0};    // results of successive socket set-ups; the last repeats
  std::vector<Look> looks{Look{}};        // successive look-ups of the adapter; the last repeats
  int refuseSend = 0;                     // this send attempt (from 1) is refused
  std::map<int, std::function<void()>> inPauseAfter;  // run in the pause after this many datagrams
  std::map<int, std::function<void()>> inSetUp;       // run inside this socket set-up (from 1)
  std::map<int, std::function<void()>> inWait;        // run inside this wait (from 1)

  // --- what happened
  std::vector<std::string> log;
  int sent = 0;

  // What Stop does.
  static void Stop() {
    g_nRunState = RUN_STOPPED;
    g_bSending = 0;
  }
  // The file's bytes written in place from `offset` on: the open file sees them, and its stamp.
  void WriteInPlace(std::size_t offset) {
    DiskFile& f = *disk_[kPath];
    for (std::size_t i = offset; i < f.bytes.size(); ++i) f.bytes[i] = static_cast<char>(~f.bytes[i]);
    f.stamp.mtimeNs += 1;
  }
  // Another file put under the path: the open file is still the old one.
  void Replace() {
    auto other = std::make_shared<DiskFile>(*disk_[kPath]);
    other->stamp.fileId += 1;
    disk_[kPath] = other;
  }
  platform::FileStamp StampNow() const { return disk_.at(kPath)->stamp; }

  // --- Link
  bool LookUp(const SChosenAdapter&, platform::AdapterInfo* now, bool* linkUp,
              platform::AdapterIdentity* identity) override {
    const Look look = looks[std::min(lookups_++, looks.size() - 1)];
    now->ipv4 = kNicAddr;
    now->name = "sx0";
    now->index = kNicIndex;
    *linkUp = look.linkUp;
    identity->hardware = "02:00:00:00:00:01";
    identity->prefix = 24;
    return look.present;
  }
  void Identify(SChosenAdapter*) override { Note("identify"); }
  // As the real one, refuses "0.0.0.0" (an adapter without address or link) before anything.
  std::int32_t Open(platform::Socket* s, const char* nicAddr, unsigned ifaceIndex) override {
    const bool noAddress = std::strcmp(nicAddr, "0.0.0.0") == 0;
    const std::int32_t result = noAddress ? TX_ERR_NIC_ADDR : setUps[std::min(setUpCount_, setUps.size() - 1)];
    ++setUpCount_;
    std::string line = std::string("socket open ") + nicAddr + " #" + std::to_string(ifaceIndex);
    if (result != 0) line += " refused " + std::to_string(result);
    Note(line);
    if (result == 0) *s = kSocket;
    Run(inSetUp, static_cast<int>(setUpCount_));
    return result;
  }
  long Send(platform::Socket s, const void* data, std::size_t len, std::uint32_t addr, std::uint16_t port) override {
    ++attempts_;
    if (sent > 100000) Stop();  // a loop that never ends fails here, not by the test's time-out
    const auto* b = static_cast<const std::uint8_t*>(data);
    const std::uint32_t dataLen = LoadLE32(b + kOffDataLen);
    std::string line = "datagram " + std::to_string(LoadLE32(b + kOffPacketNo)) + " len " + std::to_string(dataLen) +
                       " force " + std::to_string(b[kOffForceFlag] | b[kOffForceFlag + 1] << 8) + " data " +
                       Hex(Zcrc(b + kDatagramHeaderSize, std::min<std::size_t>(dataLen, kChunkSize)));
    // What every datagram of this file carries the same way; a wrong one shows in its line.
    const std::uint32_t n = static_cast<std::uint32_t>((original_.size() + kChunkSize - 1) / kChunkSize);
    if (len != 1060 || s != kSocket || addr != platform::InetAddr("224.0.0.119") || port != platform::HostToNet16(13456))
      line += " WRONG-SEND";
    if (LoadLE32(b + kOffMagic) != 0xB0A555AAu || b[kOffImageType] != 1 || b[kOffPolicy] != 1 ||
        LoadLE32(b + kOffPacketCount) != n || LoadLE32(b + kOffTotalLen) != original_.size() ||
        LoadLE32(b + kOffFileCrc) != ~Zcrc(original_.data(), original_.size()) ||
        LoadLE32(b + kOffCrc) != ~Zcrc(b + 4, 32 + dataLen))
      line += " WRONG-HEADER";
    const bool refused = attempts_ == refuseSend;
    if (refused) line += " refused";
    Note(line);
    if (refused) return -1;
    ++sent;
    return static_cast<long>(len);
  }
  void Close(platform::Socket s) override { Note(s == kSocket ? "socket close" : "socket close ?"); }

  class ScriptedWait final : public sending::AdapterWait {
   public:
    explicit ScriptedWait(World& w) : w_(w) {}
    bool Wait(int ms, bool (*)()) override {
      w_.Note("wait " + std::to_string(ms));
      w_.Run(w_.inWait, ++w_.waits_);
      return false;  // no change noticed
    }

   private:
    World& w_;
  };
  std::unique_ptr<sending::AdapterWait> WatchAdapters() override { return std::make_unique<ScriptedWait>(*this); }

  // --- FileAccess
  class OpenFile final : public sending::File {
   public:
    OpenFile(World& w, std::shared_ptr<DiskFile> f) : w_(w), f_(std::move(f)) {}
    ~OpenFile() override { w_.Note("file close"); }
    bool Stamp(platform::FileStamp* out) override {
      *out = f_->stamp;
      return true;
    }
    std::int32_t Length() override { return static_cast<std::int32_t>(f_->bytes.size()); }
    std::size_t ReadAt(std::uint32_t offset, std::uint8_t* buf, std::size_t len) override {
      if (offset >= f_->bytes.size()) return 0;
      const std::size_t n = std::min(len, f_->bytes.size() - offset);
      std::memcpy(buf, f_->bytes.data() + offset, n);
      return n;
    }

   private:
    World& w_;
    std::shared_ptr<DiskFile> f_;
  };
  std::unique_ptr<sending::File> Open(const char* path) override {
    auto it = disk_.find(path);
    Note(it == disk_.end() ? "file open refused" : "file open");
    if (it == disk_.end()) return nullptr;
    return std::make_unique<OpenFile>(*this, it->second);
  }
  bool StampOfPath(const char* path, platform::FileStamp* out) override {
    auto it = disk_.find(path);
    if (it == disk_.end()) return false;
    *out = it->second->stamp;
    return true;
  }

  // --- Clock: every reading one microsecond on; a sleep ends at its deadline.
  std::int64_t Frequency() override { return 1000 * kTicksPerMs; }
  std::int64_t Now() override { return ++now_; }
  void SleepUntil(std::int64_t deadline) override {
    now_ = std::max(now_, deadline);
    if (sent != pausedAfter_) {  // the first sleep of the pause after a datagram
      pausedAfter_ = sent;
      Run(inPauseAfter, sent);
    }
  }

 private:
  void Note(const std::string& line) {
    if (pauseTicks_ > 0)
      for (std::int64_t i = (now_ - mark_) / pauseTicks_; i > 0; --i) log.push_back("pause");
    mark_ = now_;
    log.push_back(line);
  }
  static void Run(std::map<int, std::function<void()>>& actions, int key) {
    auto it = actions.find(key);
    if (it == actions.end()) return;
    auto action = std::move(it->second);
    actions.erase(it);
    action();
  }

  std::string original_;
  std::int64_t pauseTicks_;
  std::map<std::string, std::shared_ptr<DiskFile>> disk_;
  std::size_t lookups_ = 0, setUpCount_ = 0;
  int attempts_ = 0, waits_ = 0, pausedAfter_ = 0;
  std::int64_t now_ = 1000000, mark_ = 1000000;
};

// The log a run must give, built from the file's bytes and the chunk size.
class Expect {
 public:
  explicit Expect(const std::string& contents) : bytes_(contents) {}

  Expect& SetUp(std::int32_t refused = 0, const char* from = kNicAddr) {
    std::string line = std::string("socket open ") + from + " #" + std::to_string(kNicIndex);
    if (refused != 0) line += " refused " + std::to_string(refused);
    lines.push_back(line);
    return *this;
  }
  Expect& Wait(int ms) { return Line("wait " + std::to_string(ms)); }
  // A send loop's start: its datagrams count from the first of a pass again.
  Expect& FileOpen() {
    next_ = 0;
    return Line("file open");
  }
  // The next `count` datagrams of the carousel, each followed by its pause; the force flag
  // is 1 from the first pass that begins at or after datagram `forceFrom` of this send loop
  // (0: never).
  Expect& Datagrams(int count, int forceFrom = 0) {
    for (int i = 0; i < count; ++i) {
      Line(DatagramLine(next_++, forceFrom));
      Line("pause");
    }
    return *this;
  }
  Expect& Refused() { return Line(DatagramLine(next_++, 0) + " refused"); }
  Expect& Close() { return Line("socket close").Line("file close"); }
  // Stopped in the pause after the last datagram: a Stop within a pass ends the pass, whose
  // end has a pause of its own before the loop looks at the flag again.
  Expect& Stopped() {
    if (next_ % Count() != 0) Line("pause");
    return Close();
  }
  Expect& Line(const std::string& line) {
    lines.push_back(line);
    return *this;
  }

  std::vector<std::string> lines;

 private:
  int Count() const { return static_cast<int>((bytes_.size() + 1023) / 1024); }
  std::string DatagramLine(int k, int forceFrom) const {
    const int n = Count();
    const int no = k % n, passStart = k - no;
    const std::size_t offset = static_cast<std::size_t>(no) * 1024;
    const std::size_t len = std::min<std::size_t>(1024, bytes_.size() - offset);
    const int force = forceFrom > 0 && passStart >= forceFrom ? 1 : 0;
    return "datagram " + std::to_string(no) + " len " + std::to_string(len) + " force " + std::to_string(force) +
           " data " + Hex(Zcrc(bytes_.data() + offset, len));
  }

  std::string bytes_;
  int next_ = 0;
};

int g_boxes = 0;
void CountBox(const char*, const char*) { ++g_boxes; }

// Where two logs part, with the lines around it.
std::string Difference(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  if (i == got.size() && i == want.size()) return {};
  std::string text = "logs part at line " + std::to_string(i) + " (got " + std::to_string(got.size()) +
                     " lines, want " + std::to_string(want.size()) + ")\n";
  for (std::size_t j = i >= 3 ? i - 3 : 0; j < i + 4; ++j) {
    text += "  got:  " + (j < got.size() ? got[j] : std::string("-")) + "\n";
    text += "  want: " + (j < want.size() ? want[j] : std::string("-")) + "\n";
  }
  return text;
}

// The scripted adapter, chosen with what it was then, so the worker never needs to identify it.
SChosenAdapter Scripted() {
  SChosenAdapter chosen("sx0", "scripted adapter");
  chosen.bIdentified = true;
  chosen.strHardware = "02:00:00:00:00:01";
  chosen.bNetworkKnown = true;
  chosen.strNetAddress = kNicAddr;
  chosen.nPrefix = 24;
  return chosen;
}

// What Start does before the worker runs: the file measured into the header and its stamp
// kept, the pause and the group set, the seams in place.
void StartScripted(World& world, const std::string& contents, const char* interval) {
  SetTransmissionDefaults();
  std::snprintf(g_szInterval, kIntervalSize, "%s", interval);
  std::snprintf(g_szFilePath, kFilePathSize, "%s", kPath);
  g_nPolicy = 1;
  g_hdrTemplate.dwMagic = kDatagramMagic;
  g_hdrTemplate.byImageType = kImageTypePlain;
  g_hdrTemplate.dwTotalLen = static_cast<std::uint32_t>(contents.size());
  g_hdrTemplate.dwPacketCount = static_cast<std::uint32_t>((contents.size() + 1023) / 1024);
  g_hdrTemplate.dwDataLen = kChunkSize;
  SetCheckedFileStamp(world.StampNow());
  sending::SetSenderSeams(&world, &world, &world);
}

class SendLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTransmissionState();
    platform::SetMessageBoxHandler(CountBox);
  }
  void TearDown() override {
    platform::SetMessageBoxHandler(nullptr);
    ResetTransmissionState();
  }

  void Start(World& world, const std::string& contents, const char* interval) {
    StartScripted(world, contents, interval);
  }
};

// The send loop alone, started as the worker starts it (flag set, socket open): each case
// ends one way, and the log shows every datagram with its pause up to that end.
TEST_F(SendLoopTest, SendsPausesAndEnds) {
  constexpr int kBlock = static_cast<int>(kReadAheadChunks);
  struct Case {
    const char* what;
    std::size_t size;
    const char* interval;
    int stopAfter;     // Stop in the pause after this many datagrams (0: none)
    int refuse;        // this send attempt is refused (0: none)
    int writeAfter;    // the file written in place in the pause after this many datagrams
    int replaceAfter;  // another file put under its name then
    int forceAfter;    // the force box ticked then
  };
  const Case cases[] = {
      {"three passes of a 2.5 KiB file", 2500, "1ms", 9, 0, 0, 0, 0},
      {"a 2 ms pause, stopped in its second pass", 2500, "2", 5, 0, 0, 0, 0},
      {"one chunk: every datagram is a pass's last", 1024, "1ms", 6, 0, 0, 0, 0},
      {"stopped in the middle of a pass", 10 * 1024, "1ms", 5, 0, 0, 0, 0},
      {"the fourth send refused", 10 * 1024, "1ms", 0, 4, 0, 0, 0},
      {"the first send refused", 3000, "1ms", 0, 1, 0, 0, 0},
      {"the last datagram of a pass refused", 3000, "1ms", 0, 6, 0, 0, 0},
      {"written in place inside the first block", 100 * 1024, "1ms", 0, 0, 10, 0, 0},
      {"written in place in the last block", 100 * 1024 + 7, "1ms", 0, 0, 70, 0, 0},
      {"written in place before a block's first chunk", 200 * 1024, "1ms", 0, 0, 64, 0, 0},
      {"replaced in the middle of a pass", 5 * 1024, "1ms", 0, 0, 0, 7, 0},
      {"force ticked in the middle of a pass", 4 * 1024 + 1, "1ms", 14, 0, 0, 0, 7},
      {"force ticked after a pass's last datagram", 3 * 1024, "1ms", 10, 0, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetTransmissionState();
    const std::string contents = RandomBytes(c.size, static_cast<unsigned>(c.size));
    World world(contents, static_cast<std::uint32_t>(std::strtoul(c.interval, nullptr, 10)));
    if (c.stopAfter) world.inPauseAfter[c.stopAfter] = World::Stop;
    world.refuseSend = c.refuse;
    if (c.writeAfter) world.inPauseAfter[c.writeAfter] = [&world] { world.WriteInPlace(0); };
    if (c.replaceAfter) world.inPauseAfter[c.replaceAfter] = [&world] { world.Replace(); };
    if (c.forceAfter) world.inPauseAfter[c.forceAfter] = [] { g_bForceUpgrade = 1; };
    Start(world, contents, c.interval);
    g_bSending = 1;

    // The oracle: how many datagrams go out whole, and how the loop ends.
    const int n = static_cast<int>((c.size + 1023) / 1024);
    Expect want(contents);
    want.FileOpen();
    std::int32_t result = TX_OK;
    if (c.refuse) {
      want.Datagrams(c.refuse - 1).Refused().Close();
      result = TX_RETRY;
    } else if (c.writeAfter || c.replaceAfter) {
      // Written in place: what was read before goes out, up to the next block read (every
      // kBlock chunks of a pass, and at a pass's start). Replaced: up to the next pass.
      const int after = c.writeAfter ? c.writeAfter : c.replaceAfter;
      int k = after;
      while (k % n != 0 && (c.replaceAfter || (k % n) % kBlock != 0)) ++k;
      want.Datagrams(k).Close();
      result = TX_ERR_CHANGED;
    } else {
      want.Datagrams(c.stopAfter, c.forceAfter).Stopped();
    }

    EXPECT_EQ(SendFileLoop(kSocket), result);
    EXPECT_EQ(Difference(world.log, want.lines), "");
    EXPECT_EQ(g_bSending, 0) << "cleared by Stop, a refused send or a changed file";
    if (result == TX_OK) {
      EXPECT_EQ(g_dwPassCount, static_cast<std::uint32_t>(c.stopAfter / n));
    }
    EXPECT_EQ(g_qwDatagramsSent, static_cast<std::uint64_t>(world.sent));
  }
}

// The file cannot be opened, or is not the one checked at Start: nothing goes out, and the
// socket is closed.
TEST_F(SendLoopTest, RefusesAFileBeforeSending) {
  const std::string contents = RandomBytes(3000, 3);
  struct Case {
    const char* what;
    std::function<void(World&)> before;
    std::int32_t result;
    std::vector<std::string> log;
    int sendingAfter;
    int boxes;  // the worker's own "cannot read the file" box
  };
  const Case cases[] = {
      {"written in place since Start", [](World& w) { w.WriteInPlace(1500); }, TX_ERR_CHANGED,
       {"file open", "socket close", "file close"}, 0, 0},
      {"replaced since Start", [](World& w) { w.Replace(); }, TX_ERR_CHANGED,
       {"file open", "socket close", "file close"}, 0, 0},
      {"gone", [](World&) { std::snprintf(g_szFilePath, kFilePathSize, "/scripted/other.bin"); }, TX_ERR_OPEN,
       {"file open refused", "socket close"}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetTransmissionState();
    World world(contents, 1);
    Start(world, contents, "1ms");
    c.before(world);
    g_bSending = 1;
    g_boxes = 0;
    EXPECT_EQ(SendFileLoop(kSocket), c.result);
    EXPECT_EQ(Difference(world.log, c.log), "");
    EXPECT_EQ(g_bSending, c.sendingAfter);
    EXPECT_EQ(g_qwDatagramsSent, 0u);
    EXPECT_EQ(g_boxes, c.boxes);
  }
}

// The worker: set-ups that fail and the waits between them, a send loop that ends on a
// refused datagram and is set up again, and Stop at each place the worker can be.
TEST_F(SendLoopTest, WorkerSetsUpWaitsAndSends) {
  const std::string contents = RandomBytes(3 * 1024 + 100, 11);
  struct Case {
    const char* what;
    std::vector<std::int32_t> setUps;
    std::vector<World::Look> looks;
    int refuse;
    int stopAfter;    // Stop in the pause after this many datagrams
    int stopInSetUp;  // Stop inside this socket set-up
    int stopInWait;   // Stop inside this wait
    std::function<void(Expect&)> expect;
    std::uint32_t returned;
    std::int32_t resultAfter;  // g_nResult (77 when none reached it)
    std::uint32_t retries;
  };
  const World::Look gone{false, true}, noLink{true, false}, up{};
  const Case cases[] = {
      {"sends until stopped", {0}, {up}, 0, 5, 0, 0,
       [](Expect& e) { e.SetUp().FileOpen().Datagrams(5).Stopped(); }, TX_OK, TX_OK, 0},
      {"set-up refused twice, then sends", {TX_ERR_SOCKET, TX_ERR_NIC_ADDR, 0}, {up}, 0, 3, 0, 0,
       [](Expect& e) {
         e.SetUp(TX_ERR_SOCKET).Wait(50).SetUp(TX_ERR_NIC_ADDR).Wait(100).SetUp().FileOpen().Datagrams(3).Stopped();
       },
       TX_OK, TX_OK, 0},
      {"adapter gone, then without link, then back", {0}, {gone, gone, noLink, up}, 0, 2, 0, 0,
       [](Expect& e) {
         e.Wait(50).Wait(100).SetUp(TX_ERR_NIC_ADDR, "0.0.0.0").Wait(200).SetUp().FileOpen().Datagrams(2).Stopped();
       }, TX_OK,
       TX_OK, 0},
      {"a send refused half way: set up again at once", {0}, {up}, 3, 6, 0, 0,
       [](Expect& e) { e.SetUp().FileOpen().Datagrams(2).Refused().Close().SetUp().FileOpen().Datagrams(4).Stopped(); },
       TX_OK, TX_OK, 1},
      {"the first send refused: a wait before the next set-up", {0}, {up}, 1, 2, 0, 0,
       [](Expect& e) { e.SetUp().FileOpen().Refused().Close().Wait(50).SetUp().FileOpen().Datagrams(2).Stopped(); },
       TX_OK, TX_OK, 1},
      {"the adapter's link lost while sending: seen at its look every 1024 datagrams", {0},
       {up, noLink, noLink, up}, 0, 1025, 0, 0,
       [](Expect& e) {
         e.SetUp().FileOpen().Datagrams(1023).Close();
         e.SetUp(TX_ERR_NIC_ADDR, "0.0.0.0").Wait(50).SetUp().FileOpen().Datagrams(2).Stopped();
       },
       TX_OK, TX_OK, 1},
      {"Stop inside the set-up", {0}, {up}, 0, 0, 1, 0, [](Expect& e) { e.SetUp().Line("socket close"); }, 0, 77, 0},
      {"Stop inside a failed set-up", {TX_ERR_SOCKET}, {up}, 0, 0, 1, 0,
       [](Expect& e) { e.SetUp(TX_ERR_SOCKET).Wait(50); }, TX_ERR_SOCKET, 77, 0},
      {"Stop while waiting for the adapter", {0}, {gone}, 0, 0, 0, 2, [](Expect& e) { e.Wait(50).Wait(100); },
       TX_ERR_SOCKET, 77, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetTransmissionState();
    World world(contents, 1);
    world.setUps = c.setUps;
    world.looks = c.looks;
    world.refuseSend = c.refuse;
    if (c.stopAfter) world.inPauseAfter[c.stopAfter] = World::Stop;
    if (c.stopInSetUp) world.inSetUp[c.stopInSetUp] = World::Stop;
    if (c.stopInWait) world.inWait[c.stopInWait] = World::Stop;
    Start(world, contents, "1ms");
    SetChosenAdapter(Scripted());
    g_nResult = 77;

    Expect want(contents);
    c.expect(want);
    EXPECT_EQ(TransmissionThreadProc(-1), c.returned);
    EXPECT_EQ(Difference(world.log, want.lines), "");
    EXPECT_EQ(g_nResult, c.resultAfter);
    EXPECT_EQ(g_dwRetryCount, c.retries);
    EXPECT_EQ(g_bSending, 0);
    EXPECT_EQ(g_bAdapterWait, 0) << "cleared when the worker ends";
    EXPECT_EQ(g_qwDatagramsSent, static_cast<std::uint64_t>(world.sent));
  }
}

}  // namespace

namespace {

// A run's trace: its log and the shared state it leaves.
std::string Trace(const World& world) {
  std::string text;
  for (const std::string& line : world.log) text += line + "\n";
  text += "result " + std::to_string(g_nResult.load()) + " retries " + std::to_string(g_dwRetryCount.load()) +
          " sent " + std::to_string(g_qwDatagramsSent.load()) + " passes " + std::to_string(g_dwPassCount.load()) +
          " force " + std::to_string(g_bForceUpgrade.load()) + " wait " + std::to_string(AdapterWaitNow().serial) +
          " interval " + g_szInterval + "\n";
  return text;
}



// The run compared: a worker started with no adapter chosen (it must only wait, then is
// stopped), then a worker on the scripted adapter stopped after five datagrams.
std::string RunCompared() {
  const std::string contents = RandomBytes(3000, 11);
  World idle(contents, 1);
  StartScripted(idle, contents, "1ms");
  idle.inWait[1] = World::Stop;
  g_nRunState = RUN_STARTED;
  TransmissionThreadProc(-1);
  std::string trace = Trace(idle);
  World world(contents, 1);
  StartScripted(world, contents, "1ms");
  SetChosenAdapter(Scripted());
  world.inPauseAfter[5] = World::Stop;
  g_nRunState = RUN_STARTED;
  TransmissionThreadProc(-1);
  return trace + Trace(world);
}

struct HeldMark final : platform::AdapterSendLock {};

// One reset puts back everything a run leaves: the run compared, after an earlier run that
// leaves every piece of shared state changed (and an adapter and a mark handed over that no
// worker took), gives what it gives in a fresh process.
TEST(ResetTest, AResetLeavesNothingOfAnEarlierRun) {
  const std::string fresh = ::testing::TempDir() + "upgrade-reset-fresh.txt";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // First, so that in the fresh process (which runs this test anew up to here) nothing ran.
  EXPECT_EXIT(
      {
        std::FILE* f = std::fopen(fresh.c_str(), "wb");
        const std::string trace = RunCompared();
        std::fwrite(trace.data(), 1, trace.size(), f);
        std::fclose(f);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");

  // The earlier run: another file, forced, its send refused once, a stop in a wait, the
  // language and the pause changed, a pass hook; then a hand-over that no worker takes.
  const std::string other = RandomBytes(5000, 5);
  World earlier(other, 2);
  StartScripted(earlier, other, "1ms");
  std::snprintf(g_szInterval, kIntervalSize, "2ms");
  g_bForceUpgrade = 1;
  g_nLanguage = 1;
  earlier.refuseSend = 3;
  earlier.inPauseAfter[8] = World::Stop;
  SetChosenAdapter(Scripted());
  g_pfnPassDone = [](std::uint32_t) {};
  TransmissionThreadProc(-1);
  NoteAdapterWait(AdapterVerdict::Gone, {});
  SetChosenAdapter(Scripted());
  SetSendLock(std::make_unique<HeldMark>());

  ResetTransmissionState();
  const std::string afterReset = RunCompared();
  std::string want;
  if (std::FILE* f = std::fopen(fresh.c_str(), "rb")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) want.append(buf, n);
    std::fclose(f);
  }
  std::remove(fresh.c_str());
  ASSERT_FALSE(want.empty()) << "the fresh process wrote nothing";
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      out.push_back(text.substr(at, end - at));
    return out;
  };
  EXPECT_EQ(Difference(lines(afterReset), lines(want)), "");
  ResetTransmissionState();
}

}  // namespace

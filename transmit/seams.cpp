/*
 * Supplies the sender's real link and file access over platform/, plus process-wide atomic slots
 * where a test can install its own link, files and clock. CurrentLink and CurrentFiles return the
 * installed object, or the system singleton when the slot holds nullptr. CurrentClock returns
 * nullptr in that case, which the send loop takes to mean the system clock.
 */
#include "transmit/seams.h"

#include <atomic>

#include "platform/clock.h"
#include "platform/openfile.h"
#include "transmit/sender.h"
#include "transmit/state.h"

namespace sending {
namespace {

// A wait of ms milliseconds that stop() ends early; answers false (no change was noticed).
bool WaitUnlessStopped(int ms, bool (*stop)()) {
  // The deadline is in counter ticks: with a frequency of 10,000,000 and ms 500, it lies 5,000,000
  // ticks ahead. Multiplying before dividing keeps small waits from rounding to zero.
  const std::int64_t end = platform::CounterNow() + platform::CounterFrequency() * ms / 1000;
  while (!stop() && platform::CounterNow() < end) platform::SleepMs(10);
  // A plain wait never notices an adapter change, so the caller's retry delay keeps growing.
  return false;
}

// The system's notice of adapter changes, opened at the first wait that may use it.
class SystemAdapterWait final : public AdapterWait {
 public:
  bool Wait(int ms, bool (*stop)()) override {
    // The flag is checked at each wait until a watch exists, so the notice is used as soon as the
    // flag is set.
    if (!watch_ && g_bWakeOnAdapterNotices.load()) watch_ = std::make_unique<platform::AdapterChangeWatch>();
    return watch_ != nullptr ? watch_->Wait(ms, stop) : WaitUnlessStopped(ms, stop);
  }

 private:
  std::unique_ptr<platform::AdapterChangeWatch> watch_;
};

class SystemLinkImpl final : public Link {
 public:
  bool LookUp(const SChosenAdapter& chosen, platform::AdapterInfo* now, bool* linkUp,
              platform::AdapterIdentity* identity) override {
    return LookUpChosenAdapter(chosen, now, linkUp, identity);
  }
  void Identify(SChosenAdapter* chosen) override { IdentifyChosenAdapter(chosen); }
  std::int32_t Open(platform::Socket* s, const char* nicAddr, unsigned ifaceIndex) override {
    std::int32_t result = OpenMulticastSocket(s, nicAddr);
    // If pinning to the interface index fails, the socket is closed so that nothing is left open
    // on failure.
    if (result == 0 && platform::PinMulticastInterface(*s, platform::InetAddr(nicAddr), ifaceIndex) != 0) {
      CloseMulticastSocket(*s);
      result = TX_ERR_SOCKET;
    }
    return result;
  }
  long Send(platform::Socket s, const void* data, std::size_t len, std::uint32_t addr, std::uint16_t port) override {
    return platform::SendTo(s, data, len, addr, port);
  }
  void Close(platform::Socket s) override { CloseMulticastSocket(s); }
  std::unique_ptr<AdapterWait> WatchAdapters() override { return std::make_unique<SystemAdapterWait>(); }
};

class SystemFilesImpl final : public FileAccess {
 public:
  std::unique_ptr<File> Open(const char* utf8Path) override {
    std::FILE* f = platform::OpenFileForReading(utf8Path);
    if (f == nullptr) return nullptr;
    // The StdioFile owns f and closes it when destroyed.
    return std::make_unique<StdioFile>(f, true);
  }
  bool StampOfPath(const char* utf8Path, platform::FileStamp* out) override {
    return platform::StampOfPath(utf8Path, out);
  }
};

std::atomic<Link*> g_link{nullptr};
std::atomic<FileAccess*> g_files{nullptr};
std::atomic<pacing::Clock*> g_clock{nullptr};

}  // namespace

StdioFile::~StdioFile() {
  if (owns_) std::fclose(f_);
}

bool StdioFile::Stamp(platform::FileStamp* out) { return platform::StampOfOpenFile(f_, out); }

std::int32_t StdioFile::Length() { return GetFileLength(f_); }

std::size_t StdioFile::ReadAt(std::uint32_t offset, std::uint8_t* buf, std::size_t len) {
  if (std::fseek(f_, static_cast<long>(offset), SEEK_SET) != 0) return 0;
  // Near the end of the file this can return fewer than len bytes; ReadChunk fills the rest with
  // zeros.
  return std::fread(buf, 1, len, f_);
}

Link& SystemLink() {
  static SystemLinkImpl link;
  return link;
}

FileAccess& SystemFiles() {
  static SystemFilesImpl files;
  return files;
}

void SetSenderSeams(Link* link, FileAccess* files, pacing::Clock* clock) {
  // These are plain pointers that are not owned, so the caller must keep the objects alive while
  // they are set.
  g_link = link;
  g_files = files;
  g_clock = clock;
}

Link& CurrentLink() {
  Link* link = g_link.load();
  return link != nullptr ? *link : SystemLink();
}

FileAccess& CurrentFiles() {
  FileAccess* files = g_files.load();
  return files != nullptr ? *files : SystemFiles();
}

pacing::Clock* CurrentClock() { return g_clock.load(); }

}  // namespace sending

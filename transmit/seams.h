// What the sender reaches outside itself, as small interfaces: the link (the chosen adapter,
// the multicast socket, one datagram, the wait for an adapter change) and the file it sends.
// The worker and its send loop go only through these; the real ones, over platform/, serve
// unless a test puts scripted ones in their place, as pacing::Clock serves the pause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/adapters.h"
#include "platform/adapterwatch.h"
#include "platform/filestamp.h"
#include "platform/socket.h"
#include "transmit/pacing.h"
#include "transmit/reconnect.h"

namespace sending {

// The worker's wait between set-up attempts; one per worker, made at its first wait.
class AdapterWait {
 public:
  virtual ~AdapterWait() = default;
  // Waits up to ms milliseconds; ends early when stop() answers true, or when an adapter or
  // address changed (answers true then).
  virtual bool Wait(int ms, bool (*stop)()) = 0;
};

class Link {
 public:
  virtual ~Link() = default;
  // The chosen adapter as it is now (LookUpChosenAdapter); false when none is found.
  virtual bool LookUp(const SChosenAdapter& chosen, platform::AdapterInfo* now, bool* linkUp,
                      platform::AdapterIdentity* identity) = 0;
  // Records in `chosen` what the adapter is now (IdentifyChosenAdapter).
  virtual void Identify(SChosenAdapter* chosen) = 0;
  // The multicast socket from the adapter with this address and system index, with its
  // options (OpenMulticastSocket, then tied to the index). 0 with the socket in *s, or the
  // result code, with nothing left open.
  virtual std::int32_t Open(platform::Socket* s, const char* nicAddr, unsigned ifaceIndex) = 0;
  // One datagram to addr:port (network byte order); the bytes the system took, or -1.
  virtual long Send(platform::Socket s, const void* data, std::size_t len, std::uint32_t addr,
                    std::uint16_t port) = 0;
  // CloseMulticastSocket.
  virtual void Close(platform::Socket s) = 0;
  virtual std::unique_ptr<AdapterWait> WatchAdapters() = 0;
};

// One open file; destroying it closes it.
class File {
 public:
  virtual ~File() = default;
  // The stamp of the open file; false when it cannot be told.
  virtual bool Stamp(platform::FileStamp* out) = 0;
  // Its length now; -1 when it cannot be told or is longer than 2^31 - 1 bytes.
  virtual std::int32_t Length() = 0;
  // Up to len bytes at offset into buf; answers how many were read (0 on an error).
  virtual std::size_t ReadAt(std::uint32_t offset, std::uint8_t* buf, std::size_t len) = 0;
};

class FileAccess {
 public:
  virtual ~FileAccess() = default;
  // The file at the UTF-8 path, opened for reading (a regular file only); nullptr when it
  // cannot be opened.
  virtual std::unique_ptr<File> Open(const char* utf8Path) = 0;
  // The stamp of the file the path names now; false when it names none.
  virtual bool StampOfPath(const char* utf8Path, platform::FileStamp* out) = 0;
};

// A stdio file as a File: the system's file behind the real FileAccess, and the one the
// std::FILE* forms of ReadChunk, ComputeFileCrc and ChunkReader read. Closes the file when
// it goes only if it `owns` it.
class StdioFile final : public File {
 public:
  StdioFile(std::FILE* f, bool owns) : f_(f), owns_(owns) {}
  ~StdioFile() override;
  StdioFile(const StdioFile&) = delete;
  StdioFile& operator=(const StdioFile&) = delete;

  bool Stamp(platform::FileStamp* out) override;
  std::int32_t Length() override;  // GetFileLength: leaves the file at its start
  std::size_t ReadAt(std::uint32_t offset, std::uint8_t* buf, std::size_t len) override;

 private:
  std::FILE* f_;
  bool owns_;
};

// The real ones: sockets and adapters of platform/, files opened by platform::OpenFileForReading.
Link& SystemLink();
FileAccess& SystemFiles();

// What the next workers and send loops use, process-wide: nullptr for the real link, the real
// files and the system clock (the pause then runs on the thread's own pacer, WaitMilliseconds).
// Set only while no worker runs; ResetTransmissionState puts the real ones back.
void SetSenderSeams(Link* link, FileAccess* files, pacing::Clock* clock);
Link& CurrentLink();
FileAccess& CurrentFiles();
pacing::Clock* CurrentClock();  // nullptr: the system clock

}  // namespace sending

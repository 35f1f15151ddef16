// The output file of the tools: written whole or not at all. The bytes go to a temporary
// file in the target's folder, which is renamed over the target only when everything was
// written; a failure, or an object destroyed before Commit, leaves the target as it was.
// Only a regular file (or a name that does not exist yet) is ever a target: a folder, FIFO
// or device is refused before anything is written, so the tools never block on one. The
// first step that fails (a write, a seek, the flush, the close, the resize, the rename) is
// kept with the system's reason ("No space left on device"), which Commit's error names.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace tools {

class COutputFile {
 public:
  COutputFile() = default;
  COutputFile(const COutputFile&) = delete;
  COutputFile& operator=(const COutputFile&) = delete;
  ~COutputFile() { Discard(); }

  // Checks the target (a regular file or nothing, in an existing folder; a symbolic link
  // is followed, so the file it names is replaced) and creates the temporary file beside
  // it. False, with the reason in *error, when it cannot be written.
  bool Open(const std::string& path, std::string* error);

  // Writes at the current position / moves it (past the end leaves a hole of zeros) /
  // writes `count` bytes of `value` in blocks. False once anything failed.
  bool Write(const void* data, std::size_t n);
  bool Seek(std::uint64_t offset);
  bool Fill(std::uint64_t count, std::uint8_t value);

  // Makes the file exactly `size` bytes long, closes it and renames it over the target.
  // False, with "cannot write TARGET: REASON" in *error, when this or an earlier step failed.
  bool Commit(std::uint64_t size, std::string* error);
  // Removes the temporary file (nothing happens to the target).
  void Discard();

  const std::filesystem::path& Target() const { return target_; }
  // Why the first failed step failed; empty while none did.
  const std::string& Failure() const { return failure_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::ofstream file_;
  bool open_ = false;
  bool ok_ = false;
  std::string failure_;

  // Ends the writing: ok_ false, the reason kept unless an earlier one is.
  void Fail(const std::string& reason);
  void FailWithErrno(int error);
};

}  // namespace tools

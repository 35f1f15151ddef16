/*
 * Fills a FileStamp from stat data, for an open stream or for a path. Both fail on a null
 * argument, a failed stat or anything but a regular file, and then leave out untouched.
 */
#include "platform/filestamp.h"

#include <sys/stat.h>

namespace platform {
namespace {

bool FromStat(const struct stat& st, FileStamp* out) {
  if (!S_ISREG(st.st_mode)) return false;
  out->size = static_cast<std::int64_t>(st.st_size);
  // Seconds and nanoseconds join into one count of nanoseconds: 2 s and 500 ns give 2000000500.
  out->mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  out->ctimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  out->fileId = static_cast<std::uint64_t>(st.st_ino);
  out->volumeId = static_cast<std::uint64_t>(st.st_dev);
  return true;
}

}  // namespace

bool StampOfOpenFile(std::FILE* f, FileStamp* out) {
  struct stat st;
  return f != nullptr && fstat(fileno(f), &st) == 0 && FromStat(st, out);
}

bool StampOfPath(const char* utf8Path, FileStamp* out) {
  struct stat st;
  return utf8Path != nullptr && stat(utf8Path, &st) == 0 && FromStat(st, out);
}

}  // namespace platform

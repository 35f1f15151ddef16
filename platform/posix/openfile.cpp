// Opening an upgrade file on POSIX: only a regular file, and never waiting on the name.
#include "platform/openfile.h"

#include "platform/error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// O_NONBLOCK makes the open of a FIFO without a writer (or of a device) return at once
// instead of waiting; the descriptor is then kept only when it names a regular file, and
// made blocking again for the reads. A refusal leaves its cause for LastSystemError: the
// open's own errno, or NotRegular (errno EISDIR for a folder, EINVAL for the rest).
std::FILE* OpenFileForReading(const char* utf8Path) {
  if (utf8Path == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  const int fd = open(utf8Path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat st;
  if (fd < 0) {
    // Some kinds refuse the open itself (a socket: ENXIO); what exists but is no regular
    // file is told as such, with the open's code (a refused permission stays itself).
    const int err = errno;
    if (err != EACCES && err != EPERM && stat(utf8Path, &st) == 0 && !S_ISREG(st.st_mode))
      detail::NoteRefusal(ErrorCause::NotRegular, err);
    else
      errno = err;
    return nullptr;
  }
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    detail::NoteRefusal(ErrorCause::NotRegular, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return nullptr;
  }
  std::FILE* f = fdopen(fd, "rb");
  if (f == nullptr) {
    const int err = errno;
    close(fd);
    errno = err;
  }
  return f;
}

std::int64_t FileLength(std::FILE* f) {
  struct stat st;
  if (f == nullptr || fstat(fileno(f), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

}  // namespace platform

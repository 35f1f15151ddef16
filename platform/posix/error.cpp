// errno to the neutral causes of platform/error.h: the one table of the POSIX backend.
#include "platform/error.h"

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

struct CauseOf {
  int code;
  ErrorCause cause;
};

// The codes a cause stands for. What is not listed is Other.
constexpr CauseOf kCauses[] = {
    {ENOENT, ErrorCause::NotFound},
    {ENOTDIR, ErrorCause::NotFound},  // a part of the path is not a folder
    {EACCES, ErrorCause::PermissionDenied},
    {EPERM, ErrorCause::PermissionDenied},
    {EROFS, ErrorCause::PermissionDenied},
    {EADDRINUSE, ErrorCause::InUse},
    {EADDRNOTAVAIL, ErrorCause::AddressUnavailable},
    {ENOSPC, ErrorCause::NoSpace},
    {EDQUOT, ErrorCause::NoSpace},
    {ENETDOWN, ErrorCause::NetworkDown},
    {ENETUNREACH, ErrorCause::NetworkDown},
    {EHOSTUNREACH, ErrorCause::NetworkDown},
    {EHOSTDOWN, ErrorCause::NetworkDown},
    {ENODEV, ErrorCause::NetworkDown},  // an interface index that no longer exists
    {EISDIR, ErrorCause::NotRegular},
};

// strerror_r comes in two forms (GNU: answers the text; XSI: fills the buffer); both are met.
[[maybe_unused]] const char* ErrorText(char* buf, int /*xsiResult*/) { return buf; }
[[maybe_unused]] const char* ErrorText(char*, const char* gnuResult) { return gnuResult; }

thread_local int t_socketCode = 0;
struct Refusal {
  ErrorCause cause = ErrorCause::None;
  int code = 0;
};
thread_local Refusal t_refusal;

}  // namespace

SystemError ErrorFromCode(int code) {
  SystemError e;
  e.code = code;
  if (code == 0) return e;
  e.cause = ErrorCause::Other;
  for (const CauseOf& c : kCauses)
    if (c.code == code) e.cause = c.cause;
  char buf[256] = {};
  e.text = ErrorText(buf, strerror_r(code, buf, sizeof buf));
  return e;
}

SystemError LastSocketError() { return ErrorFromCode(t_socketCode); }

SystemError LastSystemError() {
  const int code = errno;
  SystemError e = ErrorFromCode(code);
  if (code != 0 && t_refusal.code == code) e.cause = t_refusal.cause;
  return e;
}

namespace detail {

void NoteSocketFailure() { t_socketCode = errno; }

void NoteRefusal(ErrorCause cause, int code) {
  t_refusal = Refusal{cause, code};
  errno = code;
}

}  // namespace detail
}  // namespace platform

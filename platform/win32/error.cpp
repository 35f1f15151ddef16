// Win32 and Winsock codes to the neutral causes of platform/error.h: the one table of the
// Windows backend. The two kinds of code never overlap (Winsock's start at 10000), so one
// table serves both.
#include "platform/error.h"

#include <winsock2.h>
#include <windows.h>

#include "platform/win32/text.h"

namespace platform {
namespace {

struct CauseOf {
  DWORD code;
  ErrorCause cause;
};

// The codes a cause stands for. What is not listed is Other.
constexpr CauseOf kCauses[] = {
    {ERROR_FILE_NOT_FOUND, ErrorCause::NotFound},
    {ERROR_PATH_NOT_FOUND, ErrorCause::NotFound},
    {ERROR_INVALID_DRIVE, ErrorCause::NotFound},
    {ERROR_BAD_NETPATH, ErrorCause::NotFound},
    {ERROR_BAD_NET_NAME, ErrorCause::NotFound},
    {ERROR_ACCESS_DENIED, ErrorCause::PermissionDenied},
    {ERROR_SHARING_VIOLATION, ErrorCause::PermissionDenied},  // another program holds the file
    {ERROR_WRITE_PROTECT, ErrorCause::PermissionDenied},
    {WSAEACCES, ErrorCause::PermissionDenied},
    {WSAEADDRINUSE, ErrorCause::InUse},
    {WSAEADDRNOTAVAIL, ErrorCause::AddressUnavailable},
    {ERROR_DISK_FULL, ErrorCause::NoSpace},
    {ERROR_HANDLE_DISK_FULL, ErrorCause::NoSpace},
    {WSAENETDOWN, ErrorCause::NetworkDown},
    {WSAENETUNREACH, ErrorCause::NetworkDown},
    {WSAEHOSTUNREACH, ErrorCause::NetworkDown},
    {WSAEHOSTDOWN, ErrorCause::NetworkDown},
    {ERROR_NETWORK_UNREACHABLE, ErrorCause::NetworkDown},
    {ERROR_HOST_UNREACHABLE, ErrorCause::NetworkDown},
};

// The system's text for the code in the user's language, without the trailing line break.
std::string SystemText(DWORD code) {
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n > 0 && buf != nullptr) text = win32::Narrow(buf, static_cast<int>(n));
  if (buf != nullptr) LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  // A system without a text for the code (Wine has none for most Winsock codes) still says
  // which code it was.
  return text.empty() ? "error " + std::to_string(code) : text;
}

// WSAGetLastError is the thread's, but any later call may overwrite it: the socket layer
// keeps its failure here at once.
thread_local DWORD t_socketCode = 0;
struct Refusal {
  ErrorCause cause = ErrorCause::None;
  DWORD code = 0;
};
thread_local Refusal t_refusal;

}  // namespace

SystemError ErrorFromCode(int code) {
  SystemError e;
  e.code = code;
  if (code == 0) return e;
  e.cause = ErrorCause::Other;
  for (const CauseOf& c : kCauses)
    if (c.code == static_cast<DWORD>(code)) e.cause = c.cause;
  e.text = SystemText(static_cast<DWORD>(code));
  return e;
}

SystemError LastSocketError() { return ErrorFromCode(static_cast<int>(t_socketCode)); }

SystemError LastSystemError() {
  const DWORD code = GetLastError();
  SystemError e = ErrorFromCode(static_cast<int>(code));
  if (code != 0 && t_refusal.code == code) e.cause = t_refusal.cause;
  SetLastError(code);  // reading the text leaves the code for the next reader
  return e;
}

namespace detail {

void NoteSocketFailure() { t_socketCode = static_cast<DWORD>(WSAGetLastError()); }

void NoteRefusal(ErrorCause cause, int code) {
  t_refusal = Refusal{cause, static_cast<DWORD>(code)};
  SetLastError(static_cast<DWORD>(code));
}

}  // namespace detail
}  // namespace platform

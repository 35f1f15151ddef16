// What went wrong in a system call, as the operator should read it.
//
// Each backend maps its system's codes (errno on POSIX; Winsock and Win32 codes on Windows)
// to a cause in one table (platform/<backend>/error.cpp), so that callers tell "address in
// use" from "network down" without knowing any system's numbers, and keep the system's own
// code and text for the detail.
#pragma once

#include <string>

namespace platform {

enum class ErrorCause {
  None, NotFound, PermissionDenied, InUse, AddressUnavailable, NoSpace, NetworkDown, NotRegular, Other
};

struct SystemError {
  ErrorCause cause = ErrorCause::None;
  int code = 0;      // errno, WSAGetLastError() or GetLastError() as the system gave it
  std::string text;  // the system's own text for the code (strerror / FormatMessageW as UTF-8,
                     // no trailing newline)
};

// After a failed call of platform/socket.h, on the calling thread: the failure is kept by the
// socket layer itself, so calls made in between (a close, a print) do not overwrite it.
SystemError LastSocketError();
// After a failed file/system call (errno / GetLastError), including OpenFileForReading's
// refusals: a folder, named pipe, socket or device gives NotRegular.
SystemError LastSystemError();
// errno on POSIX, a Win32/WSA code on Windows; 0 gives cause None.
SystemError ErrorFromCode(int code);
// "no such file", "permission denied", "address in use", "address not available",
// "no space left", "network down", "not a regular file", "system error"; "" for None.
const char* CauseName(ErrorCause cause);

// For the backends only: how their functions leave a failure for the two readers above.
namespace detail {
// Keeps the socket layer's code of the failure that just happened (errno / WSAGetLastError)
// for LastSocketError on this thread.
void NoteSocketFailure();
// A refusal decided by the platform code itself rather than by a system call: sets the
// system's last error to `code` and remembers that, while it stays so, it means `cause`.
void NoteRefusal(ErrorCause cause, int code);
}  // namespace detail

}  // namespace platform

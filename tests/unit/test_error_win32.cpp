// Win32 and Winsock codes to cause on Windows: the table against the codes' documented
// meanings (numbers from Microsoft's "System Error Codes" and "Windows Sockets Error Codes"),
// the texts as the system gives them, and the refusals of devices and pipes.
#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "platform/openfile.h"

namespace {

using platform::ErrorCause;

TEST(Win32ErrorTable, CodesMapToTheirCauses) {
  const struct {
    int code;
    const char* name;
    ErrorCause cause;
  } rows[] = {
      {2, "ERROR_FILE_NOT_FOUND", ErrorCause::NotFound},
      {3, "ERROR_PATH_NOT_FOUND", ErrorCause::NotFound},
      {5, "ERROR_ACCESS_DENIED", ErrorCause::PermissionDenied},
      {32, "ERROR_SHARING_VIOLATION", ErrorCause::PermissionDenied},
      {112, "ERROR_DISK_FULL", ErrorCause::NoSpace},
      {39, "ERROR_HANDLE_DISK_FULL", ErrorCause::NoSpace},
      {1231, "ERROR_NETWORK_UNREACHABLE", ErrorCause::NetworkDown},
      {10013, "WSAEACCES", ErrorCause::PermissionDenied},
      {10048, "WSAEADDRINUSE", ErrorCause::InUse},
      {10049, "WSAEADDRNOTAVAIL", ErrorCause::AddressUnavailable},
      {10050, "WSAENETDOWN", ErrorCause::NetworkDown},
      {10051, "WSAENETUNREACH", ErrorCause::NetworkDown},
      {10065, "WSAEHOSTUNREACH", ErrorCause::NetworkDown},
      {6, "ERROR_INVALID_HANDLE", ErrorCause::Other},
      {87, "ERROR_INVALID_PARAMETER", ErrorCause::Other},
      {10022, "WSAEINVAL", ErrorCause::Other},
      {10054, "WSAECONNRESET", ErrorCause::Other},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const platform::SystemError e = platform::ErrorFromCode(r.code);
    EXPECT_EQ(e.cause, r.cause);
    EXPECT_EQ(e.code, r.code);
    // The system's own sentence, without its line break.
    EXPECT_FALSE(e.text.empty());
    EXPECT_EQ(e.text.find_last_of("\r\n"), std::string::npos) << e.text;
  }
}

TEST(Win32Refusal, DevicesAndPipesAreNoRegularFiles) {
  const char* const names[] = {"NUL", "C:\\some\\folder\\con.bin", "\\\\.\\pipe\\upgrade-no-pipe", "\\\\.\\COM1"};
  for (const char* name : names) {
    ASSERT_EQ(platform::OpenFileForReading(name), nullptr) << name;
    EXPECT_EQ(platform::LastSystemError().cause, ErrorCause::NotRegular) << name;
  }
}

}  // namespace

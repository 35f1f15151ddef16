// The causes' names, the same on every system.
#include "platform/error.h"

namespace platform {

// Each listed cause has its own text, and None gives "". Other, and any value not listed, falls
// through to "system error".
const char* CauseName(ErrorCause cause) {
  switch (cause) {
    case ErrorCause::None: return "";
    case ErrorCause::NotFound: return "no such file";
    case ErrorCause::PermissionDenied: return "permission denied";
    case ErrorCause::InUse: return "address in use";
    case ErrorCause::AddressUnavailable: return "address not available";
    case ErrorCause::NoSpace: return "no space left";
    case ErrorCause::NetworkDown: return "network down";
    case ErrorCause::NotRegular: return "not a regular file";
    case ErrorCause::Other: break;
  }
  return "system error";
}

}  // namespace platform

// The help phrases of the Windows build (see platform/helptexts.h).
#include "platform/helptexts.h"

namespace platform {

const char* HelpStopKeys() { return "Ctrl-C"; }

const char* HelpSchedulingModes() {
  return "on Windows\n"
         "always normal: normal priority, paced by the system's high-resolution timer";
}

const char* HelpInterfaceName() {
  return "the adapter's GUID name, e.g.\n"
         "{6B29FC40-CA47-1067-B31D-00DD010662DA}; PowerShell's Get-NetAdapter shows it as InterfaceGuid\n"
         "beside the name \"Ethernet 2\"";
}

}  // namespace platform

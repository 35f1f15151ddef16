// The help phrases of the Windows build (see platform/helptexts.h).
#include "platform/helptexts.h"

namespace platform {

const char* HelpStopKeys() { return "Ctrl-C"; }

const char* HelpSchedulingModes() {
  return "mmcss\n"
         "(the multimedia class scheduler), time-critical (the highest priority of a normal\n"
         "program) or normal";
}

const char* HelpInterfaceName() { return "its name as Windows shows it, e.g. \"Ethernet 2\", or its GUID"; }

}  // namespace platform

// The help phrases of the POSIX build (see platform/helptexts.h).
#include "platform/helptexts.h"

namespace platform {

const char* HelpStopKeys() { return "Ctrl-C, SIGTERM or SIGHUP (the hang-up of a remote login)"; }

const char* HelpSchedulingModes() {
  return "realtime,\n"
         "realtime-rtkit (granted by RealtimeKit), normal-short-slice or normal (see the\n"
         "README on granting real time)";
}

const char* HelpInterfaceName() { return "its system name, e.g. eth0"; }

}  // namespace platform

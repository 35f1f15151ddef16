// The few phrases of the programs' --help that differ per system: what stops a program that
// runs until it is stopped, how the sending thread may be scheduled, and what names an
// adapter. One backend per system (posix/helptexts.cpp, win32/helptexts.cpp), so that the
// Windows build never speaks of signals or Linux services and the Linux build never of keys
// it does not have. The man pages say the same per system (docs/man, register "windows").
#pragma once

namespace platform {

// What stops upgrade-cli send in an orderly way, for "until ... stops it": Ctrl-C, SIGTERM or
// SIGHUP on POSIX systems; Ctrl-C on Windows (Ctrl-Break ends a console program at once there).
const char* HelpStopKeys();

// The scheduling modes -v of upgrade-cli send may report, with what grants them, as one
// phrase ending without a full stop.
const char* HelpSchedulingModes();

// The name an adapter is known by, with an example ("its system name, e.g. eth0"; on Windows
// its friendly name, or its GUID).
const char* HelpInterfaceName();

}  // namespace platform

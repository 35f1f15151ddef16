#include "platform/logprio.h"

namespace platform {

// Windows has no journal stream: its event log is not fed through standard error.
bool JournalStreamIsStderr() { return false; }

std::string LogPriorityPrefix(LogLevel) { return {}; }

}  // namespace platform

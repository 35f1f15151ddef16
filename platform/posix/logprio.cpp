/*
 * Chooses the priority prefix of a log line. JournalPrefix is told whether stderr is the very
 * stream that JOURNAL_STREAM names.
 */
#include "platform/logprio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace platform {

bool JournalStreamIsStderr() {
  const char* value = std::getenv("JOURNAL_STREAM");
  if (value == nullptr || *value == '\0') return false;
  struct stat st {};
  if (fstat(STDERR_FILENO, &st) != 0) return false;
  // The journal writes the numbers as unsigned decimals; anything else never matches.
  char expected[64];
  // The device and inode of stderr are printed as "dev:ino", such as 2049:123456, and compared as
  // text with the variable.
  std::snprintf(expected, sizeof expected, "%" PRIu64 ":%" PRIu64, static_cast<std::uint64_t>(st.st_dev),
                static_cast<std::uint64_t>(st.st_ino));
  return std::string(value) == expected;
}

std::string LogPriorityPrefix(LogLevel level) { return JournalPrefix(level, JournalStreamIsStderr()); }

}  // namespace platform

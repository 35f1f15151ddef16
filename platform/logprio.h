// The priority of a log line, for the system's journal.
//
// systemd's journal reads a line that starts with "<N>" (N a syslog priority, 0 to 7) on a
// stream connected to it as a line of that priority, so `journalctl -p warning` shows the
// outages and the errors of an unattended run without its passes. The prefix is written only
// when standard error is that stream: the journal sets JOURNAL_STREAM to "DEVICE:INODE" of
// the stream it gave the program, and standard error's descriptor must have those numbers (a
// program started from a service but writing to a file or a terminal is not the journal's).
// Never on a terminal or in a plain file; never on Windows.
#pragma once

#include <string>

namespace platform {

enum class LogLevel {
  Error = 3,    // the run did not do what was asked: a refused file, a stop before the passes
  Warning = 4,  // nothing goes out for a while: an outage, an adapter not sent from
  Info = 6,     // passes, progress, the summary, anything else
};

// "<3>", "<4>" or "<6>" when standard error is the journal's stream (JournalStreamIsStderr),
// else "".
std::string LogPriorityPrefix(LogLevel level);

// The prefix of `level` for a stream that is (true) or is not the journal: the one rule.
inline std::string JournalPrefix(LogLevel level, bool journal) {
  if (!journal) return {};
  // Built by appending: GCC 12's -Wrestrict misreads "<" + std::string at -O3.
  std::string prefix(1, '<');
  prefix += std::to_string(static_cast<int>(level));
  prefix += '>';
  return prefix;
}

// Whether JOURNAL_STREAM names standard error's descriptor ("DEVICE:INODE", both decimal, as
// systemd writes them); looked at on each call, as the variable and the descriptor can
// change. False on Windows.
bool JournalStreamIsStderr();

// `text` (one line or several, each ending in "\n") with `prefix` before every line.
inline std::string PrefixLines(const std::string& prefix, const std::string& text) {
  if (prefix.empty()) return text;
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    out += prefix;
    out.append(text, start, end - start);
    start = end;
  }
  return out;
}

}  // namespace platform

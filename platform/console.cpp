// The part of the console services that is the same on every system.
#include "platform/console.h"

#include <cerrno>
#include <cstdarg>
#include <mutex>
#include <system_error>

namespace platform {
namespace {

// The first failure of each standard stream, and whether standard output's was said.
struct OutputState {
  // Guards all three other fields, since failures can be noted from any thread.
  std::mutex lock;
  // Only the first failure per stream is kept; later ones are ignored.
  std::string stdoutFailure;
  std::string stderrFailure;
  // Set once stdout's failure has been reported, so the message prints at most once.
  bool said = false;
};

OutputState& State() {
  static OutputState state;
  return state;
}

}  // namespace

// A null-buffer vsnprintf measures the text first, and the copied va_list is needed because that
// pass consumes args. The text is then formatted into n+1 bytes and the terminator dropped. An
// empty result or a format error (n <= 0) writes nothing and returns true.
bool PrintText(std::FILE* stream, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  bool ok = true;
  if (n > 0) {
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(n));
    ok = WriteText(stream, text);
  }
  va_end(again);
  return ok;
}

// Error 0 gives a fixed phrase instead of the category's message for 0.
std::string ErrnoText(int error) {
  return error != 0 ? std::generic_category().message(error) : "the system gave no reason";
}

bool WriteBytes(std::FILE* stream, const std::string& bytes) {
  // errno is cleared before the write and again before the flush, so each error code belongs to
  // its own call. A failed write's code is preferred; if the write failed without setting errno,
  // the flush's code is used.
  errno = 0;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  const int writeError = errno;
  errno = 0;
  const bool flushed = std::fflush(stream) == 0;
  if (written && flushed) return true;
  NoteOutputFailure(stream, ErrnoText(!written && writeError != 0 ? writeError : errno));
  return false;
}

// Only stdout and stderr are tracked, and any other stream is ignored. An empty reason is stored
// as the no-reason phrase so that the failure still counts.
void NoteOutputFailure(std::FILE* stream, const std::string& reason) {
  OutputState& s = State();
  const std::lock_guard<std::mutex> hold(s.lock);
  std::string* kept = stream == stdout ? &s.stdoutFailure : stream == stderr ? &s.stderrFailure : nullptr;
  if (kept != nullptr && kept->empty()) *kept = reason.empty() ? ErrnoText(0) : reason;
}

std::string OutputFailure(std::FILE* stream) {
  OutputState& s = State();
  const std::lock_guard<std::mutex> hold(s.lock);
  return stream == stdout ? s.stdoutFailure : stream == stderr ? s.stderrFailure : std::string();
}

// The function returns true whenever stdout has failed, even on later calls. The message is
// skipped when stderr has failed too, since it could not be written there.
bool SayOutputFailure(const char* program) {
  const std::string failure = OutputFailure(stdout);
  if (failure.empty()) return false;
  {
    OutputState& s = State();
    const std::lock_guard<std::mutex> hold(s.lock);
    if (s.said) return true;
    s.said = true;
  }
  if (OutputFailure(stderr).empty())
    WriteText(stderr, std::string(program) + ": cannot write standard output: " + failure + "\n");
  return true;
}

int FinishOutput(const char* program, int status) {
  bool failed = false;
  for (std::FILE* stream : {stdout, stderr}) {
    // A write that did not go through WriteText (the C library's own) shows in the error flag.
    errno = 0;
    const bool flushed = std::fflush(stream) == 0;
    // The error flag catches failures of writes made by the C library directly; a clean flush with
    // the flag set is reported with no reason.
    if (!flushed || std::ferror(stream)) NoteOutputFailure(stream, ErrnoText(flushed ? 0 : errno));
    failed = failed || !OutputFailure(stream).empty();
  }
  SayOutputFailure(program);
  // A status of 0 becomes 1 when either stream failed; a nonzero status is passed through
  // unchanged.
  return failed && status == 0 ? 1 : status;
}

}  // namespace platform

// The console on Windows: the command line in UTF-16, and text to a console through
// WriteConsoleW, to a file or pipe as UTF-8 bytes.
#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include "platform/win32/text.h"

namespace platform {
namespace {

// The console behind a C stream, or nullptr when the stream goes to a file, a pipe or a
// device that is not a console (NUL among them, which _isatty counts as a terminal). The C
// runtime of a program of the window subsystem started without standard handles gives
// stdout and stderr no descriptor; those are then the process's standard handles, which
// UseStartingConsole may have set.
HANDLE ConsoleOf(std::FILE* stream) {
  const int fd = _fileno(stream);
  HANDLE h = nullptr;
  if (fd >= 0) h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  else if (stream == stdout) h = GetStdHandle(STD_OUTPUT_HANDLE);
  else if (stream == stderr) h = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (h == INVALID_HANDLE_VALUE || h == nullptr || !GetConsoleMode(h, &mode)) return nullptr;
  return h;
}

// The system's text for a Win32 error code, without its line end.
std::string SystemErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string out = n != 0 && text != nullptr ? win32::Narrow(text) : "error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
    out.pop_back();
  return out;
}

}  // namespace

void HoldStandardStreams() {}

char** Utf8Arguments(int& argc, char** argv) {
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  // LF line ends in files and pipes (see console.h): the C runtime's text mode is left for
  // binary mode on both streams the programs print to.
  std::fflush(stdout);
  std::fflush(stderr);
  (void)_setmode(_fileno(stdout), _O_BINARY);
  (void)_setmode(_fileno(stderr), _O_BINARY);
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (wide == nullptr || n <= 0) {
    if (wide) LocalFree(wide);
    return argv;
  }
  texts.clear();
  for (int i = 0; i < n; ++i) texts.push_back(win32::Narrow(wide[i]));
  LocalFree(wide);
  pointers.clear();
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  argc = n;
  return pointers.data();
}

bool IsTerminal(std::FILE* stream) { return ConsoleOf(stream) != nullptr; }

void UseStartingConsole() {
  // Output that goes to a file or a pipe (upgrade.exe --version > v.txt) stays there.
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE) {
    const DWORD type = GetFileType(out);
    if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) {
      std::fflush(stdout);
      (void)_setmode(_fileno(stdout), _O_BINARY);  // LF line ends, as the other programs write
      return;
    }
  }
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
    // "Already attached" is said of a program started detached from its parent's console
    // under Wine, and of one given a console of its own: that one is left for the parent's.
    if (GetLastError() != ERROR_ACCESS_DENIED || !FreeConsole() || !AttachConsole(ATTACH_PARENT_PROCESS))
      return;  // started from Explorer: no console to write to
  }
  // The console's screen buffer becomes the standard output and error, which WriteText
  // finds (the C runtime's own streams stay without a descriptor in such a program).
  const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE) return;
  SetStdHandle(STD_OUTPUT_HANDLE, screen);
  SetStdHandle(STD_ERROR_HANDLE, screen);
}

void SetBinaryStdout() {
  std::fflush(stdout);
  (void)_setmode(_fileno(stdout), _O_BINARY);
}

bool WriteText(std::FILE* stream, const std::string& utf8) {
  errno = 0;
  if (std::fflush(stream) != 0) {
    NoteOutputFailure(stream, ErrnoText(errno));
    return false;
  }
  HANDLE console = ConsoleOf(stream);
  if (console == nullptr) {
    // One line end throughout: "\r\n" (the trace's) becomes "\n"; a lone "\r" stays.
    std::string text;
    text.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i)
      if (!(utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')) text.push_back(utf8[i]);
    return WriteBytes(stream, text);
  }
  const std::wstring wide = win32::Widen(utf8);
  // In pieces: older consoles refuse one write larger than their 64 KiB buffer.
  constexpr std::size_t kPiece = 8192;
  for (std::size_t at = 0; at < wide.size();) {
    std::size_t n = std::min(kPiece, wide.size() - at);
    // Never split a surrogate pair between two writes.
    if (n < wide.size() - at && IS_HIGH_SURROGATE(wide[at + n - 1])) --n;
    DWORD written = 0;
    if (!WriteConsoleW(console, wide.data() + at, static_cast<DWORD>(n), &written, nullptr) || written == 0) {
      const DWORD code = GetLastError();
      NoteOutputFailure(stream, code != 0 ? SystemErrorText(code) : "the console took nothing");
      return false;
    }
    at += written;
  }
  return true;
}

// Windows has no hang-up signal: a closed console ends the process through its own event.
void CatchStopSignals(void (*handler)(int)) {
  std::signal(SIGINT, handler);
  std::signal(SIGTERM, handler);
}

void ReleaseStopSignals() {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

std::string StopSignalName(int signal) {
  return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : std::to_string(signal);
}

}  // namespace platform

// Child processes on Windows: CreateProcessW with the three standard handles on anonymous pipes.
#include "platform/process.h"

#include <windows.h>

#include "platform/win32/text.h"

namespace platform {
namespace {

// The system's message for the code, with trailing line breaks and full stops cut, or "error N"
// when the system has no text.
std::string SystemText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  if (text != nullptr) LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.')) wide.pop_back();
  return wide.empty() ? "error " + std::to_string(code) : win32::Narrow(wide);
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring Quoted(const std::wstring& arg) {
  // An argument with no blank, tab or quote passes unchanged; an empty one is quoted as "" so that
  // it still counts as an argument.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal except before a quote: for a\"b the one backslash is doubled and a
    // third escapes the quote, giving a\\\"b inside the quotes.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

class WinChild final : public ChildProcess {
 public:
  WinChild(HANDLE process, HANDLE in, HANDLE out, HANDLE err) : process_(process), in_(in), out_(out), err_(err) {}
  // Input is closed before waiting, so a child that reads its standard input to the end can
  // finish; the destructor blocks until the child has exited.
  ~WinChild() override {
    CloseInput();
    Wait();
    CloseHandle(out_);
    CloseHandle(err_);
    CloseHandle(process_);
  }
  long ReadOutput(char* buf, std::size_t len) override { return ReadFrom(out_, buf, len); }
  long ReadErrors(char* buf, std::size_t len) override { return ReadFrom(err_, buf, len); }
  // Setting the handle to nullptr lets CloseInput run again, as the destructor does, without
  // closing it twice.
  void CloseInput() override {
    if (in_ != nullptr) CloseHandle(in_);
    in_ = nullptr;
  }
  int Wait() override {
    if (WaitForSingleObject(process_, INFINITE) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    return GetExitCodeProcess(process_, &code) ? static_cast<int>(code) : -1;
  }

 private:
  // Gives the bytes read, 0 once the child's end of the pipe is closed (ERROR_BROKEN_PIPE), and -1
  // on any other failure.
  static long ReadFrom(HANDLE h, char* buf, std::size_t len) {
    DWORD n = 0;
    if (ReadFile(h, buf, static_cast<DWORD>(len), &n, nullptr)) return static_cast<long>(n);
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  HANDLE process_, in_, out_, err_;
};

// A pipe whose child end is inheritable and whose parent end is not.
bool MakePipe(HANDLE* childEnd, HANDLE* parentEnd, bool childReads) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &sa, 0)) return false;
  *childEnd = childReads ? r : w;
  *parentEnd = childReads ? w : r;
  // Only the parent's end loses inheritance, so the child holds none of the parent's ends and sees
  // its input end when the parent closes it.
  SetHandleInformation(*parentEnd, HANDLE_FLAG_INHERIT, 0);
  return true;
}

}  // namespace

std::unique_ptr<ChildProcess> StartChildProcess(const std::string& program, const std::vector<std::string>& args,
                                                std::string* error) {
  HANDLE childIn = nullptr, in = nullptr, childOut = nullptr, out = nullptr, childErr = nullptr, err = nullptr;
  auto closeAll = [&] {
    for (HANDLE h : {childIn, in, childOut, out, childErr, err})
      if (h != nullptr) CloseHandle(h);
  };
  // When a later pipe fails, closeAll still closes the handles of the earlier ones.
  if (!MakePipe(&childIn, &in, true) || !MakePipe(&childOut, &out, false) || !MakePipe(&childErr, &err, false)) {
    *error = SystemText(GetLastError());
    closeAll();
    return nullptr;
  }
  std::wstring line = Quoted(win32::Widen(program));
  for (const std::string& a : args) line += L" " + Quoted(win32::Widen(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = childIn;
  si.hStdOutput = childOut;
  si.hStdError = childErr;
  PROCESS_INFORMATION pi{};
  const std::wstring exe = win32::Widen(program);
  // The program is named as the application, so no search path is used; the command line buffer
  // must be writable for CreateProcessW, and the child inherits the three child ends.
  if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    *error = SystemText(GetLastError());
    closeAll();
    return nullptr;
  }
  // The parent's copies of the child's ends are closed, so reads report the end of output once the
  // child exits.
  CloseHandle(pi.hThread);
  CloseHandle(childIn);
  CloseHandle(childOut);
  CloseHandle(childErr);
  return std::make_unique<WinChild>(pi.hProcess, in, out, err);
}

std::string OwnProgramPath() {
  wchar_t buf[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(sizeof buf / sizeof buf[0]));
  // A result that fills the whole buffer may be cut off, so it gives an empty string.
  return n > 0 && n < sizeof buf / sizeof buf[0] ? win32::Narrow(std::wstring(buf, n)) : std::string();
}

void WaitForStandardInputEnd() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char buf[256];
  DWORD n = 0;
  while (in != nullptr && in != INVALID_HANDLE_VALUE && ReadFile(in, buf, sizeof buf, &n, nullptr) && n > 0) {
  }
}

}  // namespace platform

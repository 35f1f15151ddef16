// Reads and opens a shortcut (.lnk) as Explorer does, for the package test under Wine:
//   lnk_probe show LINK    prints "target<TAB>PATH", "args<TAB>ARGUMENTS" and
//                          "workdir<TAB>FOLDER" (UTF-8 lines)
//   lnk_probe open LINK    opens the shortcut with ShellExecuteExW (its program starts in its
//                          working folder) and waits until that program has ended
// Exit status 0 when done (open: the program's own status), 1 when the shortcut cannot be read
// or opened, 2 for a usage error.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>

#include "platform/win32/text.h"

namespace {

void Print(const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The shortcut's target, arguments and working folder; false when it cannot be read.
bool Read(const std::wstring& link, std::wstring& target, std::wstring& args, std::wstring& folder) {
  IShellLinkW* shell = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shell))))
    return false;
  IPersistFile* file = nullptr;
  bool read = false;
  if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (SUCCEEDED(file->Load(link.c_str(), STGM_READ))) {
      wchar_t t[MAX_PATH] = {};
      wchar_t f[MAX_PATH] = {};
      wchar_t a[1024] = {};  // INFOTIPSIZE, the longest arguments a shortcut holds
      if (SUCCEEDED(shell->GetPath(t, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
          SUCCEEDED(shell->GetArguments(a, 1024)) &&
          SUCCEEDED(shell->GetWorkingDirectory(f, MAX_PATH))) {
        target = t;
        args = a;
        folder = f;
        read = true;
      }
    }
    file->Release();
  }
  shell->Release();
  return read;
}

int Show(const std::wstring& link) {
  std::wstring target, args, folder;
  if (!Read(link, target, args, folder)) return 1;
  Print("target\t" + platform::win32::Narrow(target));
  Print("args\t" + platform::win32::Narrow(args));
  Print("workdir\t" + platform::win32::Narrow(folder));
  return 0;
}

// A running process whose program file has this name (the newest found), or nullptr.
HANDLE FindProcess(const std::wstring& exeName) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  HANDLE found = nullptr;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, exeName.c_str()) != 0) continue;
    if (HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID)) {
      if (found) CloseHandle(found);
      found = h;
    }
  }
  CloseHandle(snapshot);
  return found;
}

int Open(const std::wstring& link) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"open";
  info.lpFile = link.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    std::fprintf(stderr, "lnk_probe: the shortcut cannot be opened (error %lu)\n", GetLastError());
    return 1;
  }
  // The shell may start the program through a helper of its own and hand back no handle:
  // then the program is found by its file name among the running processes.
  for (int i = 0; info.hProcess == nullptr && i < 300; ++i) {
    std::wstring target, args, folder;
    if (!Read(link, target, args, folder)) break;
    info.hProcess = FindProcess(target.substr(target.find_last_of(L"\\/") + 1));
    if (info.hProcess == nullptr) Sleep(100);
  }
  if (info.hProcess == nullptr) {
    std::fprintf(stderr, "lnk_probe: the shortcut's program is not running\n");
    return 1;
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(info.hProcess, &status);
  CloseHandle(info.hProcess);
  return static_cast<int>(status);
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 3) {
    std::fprintf(stderr, "usage: lnk_probe show|open LINK\n");
    return 2;
  }
  const std::wstring verb = argv[1], link = argv[2];
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int status = 2;
  if (verb == L"show") status = Show(link);
  else if (verb == L"open") status = Open(link);
  else std::fprintf(stderr, "usage: lnk_probe show|open LINK\n");
  CoUninitialize();
  LocalFree(argv);
  return status;
}

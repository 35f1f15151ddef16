// Reads and opens a shortcut (.lnk) as Explorer does, for the package test under Wine:
//   lnk_probe show LINK    prints "target<TAB>PATH" and "workdir<TAB>FOLDER" (UTF-8 lines)
//   lnk_probe open LINK    opens the shortcut with ShellExecuteExW (its program starts in its
//                          working folder) and returns at once
// Exit status 0 when done, 1 when the shortcut cannot be read or opened, 2 for a usage error.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "platform/win32/text.h"

namespace {

void Print(const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int Show(const std::wstring& link) {
  IShellLinkW* shell = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shell))))
    return 1;
  IPersistFile* file = nullptr;
  int status = 1;
  if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (SUCCEEDED(file->Load(link.c_str(), STGM_READ))) {
      wchar_t target[MAX_PATH] = {};
      wchar_t folder[MAX_PATH] = {};
      if (SUCCEEDED(shell->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
          SUCCEEDED(shell->GetWorkingDirectory(folder, MAX_PATH))) {
        Print("target\t" + platform::win32::Narrow(target));
        Print("workdir\t" + platform::win32::Narrow(folder));
        status = 0;
      }
    }
    file->Release();
  }
  shell->Release();
  return status;
}

int Open(const std::wstring& link) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = link.c_str();
  info.nShow = SW_SHOWNORMAL;
  return ShellExecuteExW(&info) ? 0 : 1;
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

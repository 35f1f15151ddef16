// The operator's own folder on Windows (see platform/userfolder.h): the known folder
// LocalAppData of the user running the program, whoever installed it.
#include "platform/userfolder.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>

#include "platform/error.h"
#include "platform/win32/text.h"

namespace platform {
namespace {

std::wstring WideUserFolder(std::string* why) {
  PWSTR local = nullptr;
  // KF_FLAG_CREATE: a profile whose Local folder is not there yet gets it, as Explorer would.
  const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local);
  std::wstring path;
  if (SUCCEEDED(hr) && local && local[0]) {
    path = local;
    while (!path.empty() && path.back() == L'\\') path.pop_back();
    path += L"\\Upgrade Tool";
  } else if (why) {
    char code[32];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(hr));
    *why = std::string("the folder LocalAppData is not known (") + code + ")";
  }
  ::CoTaskMemFree(local);
  return path;
}

}  // namespace

std::string UserFolderPath(std::string* why) { return win32::Narrow(WideUserFolder(why)); }

bool EnterUserFolder(std::string* folder, std::string* why) {
  const std::wstring path = WideUserFolder(why);
  if (folder) *folder = win32::Narrow(path);
  if (path.empty()) return false;
  if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    if (why) *why = LastSystemError().text;
    return false;
  }
  if (!::SetCurrentDirectoryW(path.c_str())) {
    if (why) *why = LastSystemError().text;
    return false;
  }
  return true;
}

const char* HelpUserFolder() { return "%LOCALAPPDATA%\\Upgrade Tool"; }

}  // namespace platform

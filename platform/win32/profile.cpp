// Private-profile files on Windows: the system's own functions, in their W form so that a
// path holds any character; the system keeps the file in the ANSI code page (it converts the
// values), as stored files expect. Values cross this boundary as UTF-8. Before they are called
// the file is looked at as an upgrade file is (platform/openfile.h): a device, a pipe, a folder
// or a file larger than kProfileFileLimit reads as unreadable and is never written.
#include "platform/profile.h"

#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/openfile.h"
#include "platform/utf8.h"
#include "platform/win32/text.h"

// <windows.h> names these as macros for its A and W forms; ours are plain names.
#undef GetPrivateProfileString
#undef GetPrivateProfileInt
#undef WritePrivateProfileString

namespace platform {

using win32::Widen;

namespace {

// Whether the system's functions may be given the path: a regular disk file of at most
// kProfileFileLimit bytes, or no file at all (they then give the default, or create it).
bool ProfileFileUsable(const char* path) {
  if (std::FILE* f = OpenFileForReading(path)) {
    const __int64 size = _filelengthi64(_fileno(f));
    std::fclose(f);
    return size >= 0 && static_cast<std::uint64_t>(size) <= kProfileFileLimit;
  }
  // Not opened: usable only when nothing of that name exists. A name in the device namespace
  // ("\\.\pipe\x") was refused by its form without being opened, and is not looked at here.
  const std::wstring wide = Widen(path);
  if (wide.size() >= 4 && (wide[0] == L'\\' || wide[0] == L'/') && (wide[1] == L'\\' || wide[1] == L'/') &&
      wide[2] == L'.' && (wide[3] == L'\\' || wide[3] == L'/'))
    return false;
  if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

std::uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf,
                                      std::uint32_t size, const char* path) {
  if (!buf || size == 0) return 0;
  std::string value;
  if (section && key && path && path[0] && ProfileFileUsable(path)) {
    // Room for as many UTF-16 units as the caller has bytes: never fewer characters.
    std::vector<wchar_t> wide(size, L'\0');
    std::wstring wdef = Widen(def ? def : "");
    DWORD n = ::GetPrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(), wdef.c_str(), wide.data(),
                                         static_cast<DWORD>(wide.size()), Widen(path).c_str());
    value = win32::Narrow(wide.data(), static_cast<int>(n));
  } else {
    value = def ? def : "";
  }
  value = CutUtf8(value, size - 1);
  std::memcpy(buf, value.data(), value.size());
  buf[value.size()] = '\0';
  return static_cast<std::uint32_t>(value.size());
}

std::uint32_t GetPrivateProfileInt(const char* section, const char* key, int def, const char* path) {
  if (!section || !key || !path || !path[0] || !ProfileFileUsable(path)) return static_cast<std::uint32_t>(def);
  return ::GetPrivateProfileIntW(Widen(section).c_str(), Widen(key).c_str(), def, Widen(path).c_str());
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path) {
  if (!section || !key || !value || !path || !path[0] || !ProfileFileUsable(path)) return false;
  return ::WritePrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(), Widen(value).c_str(),
                                      Widen(path).c_str()) != FALSE;
}

bool ProfileFunctionsAreTheSystems() { return true; }

}  // namespace platform

/*
 * Reads a file's size, last-write time, change time, file index and volume serial number from a
 * Windows handle into a FileStamp. Both entry points, for an open C stream and for a UTF-8 path,
 * go through FromHandle, and the path form opens and closes its own handle. Folders and handles
 * that are not disk files give false.
 */
#include "platform/filestamp.h"

#include <io.h>
#include <windows.h>

#include "platform/win32/text.h"

namespace platform {
namespace {

bool FromHandle(HANDLE h, FileStamp* out) {
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info) ||
      !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
    return false;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || GetFileType(h) != FILE_TYPE_DISK) return false;
  // The two 32-bit halves make one 64-bit size: high 1 and low 0 give 4294967296 bytes.
  out->size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
  // FILETIME counts 100-nanosecond ticks, so 10000000 ticks become 1000000000 ns, one second.
  out->mtimeNs = static_cast<std::int64_t>(ticks) * 100;
  out->ctimeNs = static_cast<std::int64_t>(basic.ChangeTime.QuadPart) * 100;
  out->fileId = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  out->volumeId = info.dwVolumeSerialNumber;
  return true;
}

}  // namespace

bool StampOfOpenFile(std::FILE* f, FileStamp* out) {
  if (f == nullptr) return false;
  return FromHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))), out);
}

bool StampOfPath(const char* utf8Path, FileStamp* out) {
  if (utf8Path == nullptr) return false;
  // Only attribute access is asked for, and every share mode is granted, so the stamp can be read
  // while another program has the file open for writing or deleting.
  HANDLE h = CreateFileW(win32::Widen(utf8Path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = FromHandle(h, out);
  CloseHandle(h);
  return ok;
}

}  // namespace platform

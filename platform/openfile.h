// Opening a file by the name the program holds (UTF-8).
#pragma once

#include <cstdint>
#include <cstdio>

namespace platform {

// Opens the file for reading as raw bytes, others allowed to read it too; on Windows the
// UTF-8 name is widened for the wide API, so that a name in any script opens. Only a
// regular file opens: a folder, a named pipe, a socket or a device gives nullptr, at once
// (the open never waits for a writer). nullptr when it cannot be opened.
std::FILE* OpenFileForReading(const char* utf8Path);

// The length of an open file as the system knows it now (no seek: the read position stays),
// or -1 when it cannot be told. The one measure of a file's length for the analysis, Start
// and the sender.
std::int64_t FileLength(std::FILE* f);

}  // namespace platform

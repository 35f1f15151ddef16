// The file stamp tells a write in place whose last write time was set back to what it was
// (as `touch -d` does): the status-change time moves with every change and cannot be set.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/filestamp.h"
#include "platform/openfile.h"
#include "tests/unit/temp_file.h"

namespace {

// Waits until the file system's clock has moved past `ns` (its time stamps are taken from a
// coarse clock, so a change in the same tick as the stamp would carry the same time): a
// scratch file is touched until its status-change time is later. Answers whether it moved.
bool FileClockPast(const std::string& folderFile, std::int64_t ns) {
  for (int i = 0; i < 2000; ++i) {
    struct stat st;
    if (utimensat(AT_FDCWD, folderFile.c_str(), nullptr, 0) != 0 || stat(folderFile.c_str(), &st) != 0) return false;
    if (static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec > ns) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool WriteAt(const std::string& path, const std::string& bytes, off_t at) {
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) return false;
  const bool ok = pwrite(fd, bytes.data(), bytes.size(), at) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && ok;
}

// Sets the last write time (and the last access time) back to the stamp's.
bool PutBackMtime(const std::string& path, const platform::FileStamp& stamp) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(stamp.mtimeNs / 1000000000);
  times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(stamp.mtimeNs % 1000000000);
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

TEST(FileStampPosixTest, AWriteWithItsTimeSetBackIsStillSeen) {
  const std::string content(5000, 'a');
  struct Row {
    const char* name;
    std::function<bool(const std::string&)> change;  // false: the change itself failed
    bool putBack;                                    // the last write time set back afterwards
    bool seen;
  } rows[] = {
      {"read whole", [](const std::string& p) {
         std::FILE* g = platform::OpenFileForReading(p.c_str());
         char buf[8192];
         const bool ok = g != nullptr && std::fread(buf, 1, sizeof buf, g) == 5000;
         if (g != nullptr) std::fclose(g);
         return ok;
       },
       false, false},
      {"one byte written in place", [](const std::string& p) { return WriteAt(p, "b", 1234); }, true, true},
      {"the same byte written again", [](const std::string& p) { return WriteAt(p, "a", 0); }, true, true},
      {"the last byte written", [](const std::string& p) { return WriteAt(p, "z", 4999); }, true, true},
      {"only the time set back", [](const std::string&) { return true; }, true, true},
  };
  TempFile clock("");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempFile file(content);
    std::FILE* f = platform::OpenFileForReading(file.path().c_str());
    ASSERT_NE(f, nullptr);
    platform::FileStamp checked, now, byPath;
    ASSERT_TRUE(platform::StampOfOpenFile(f, &checked));
    ASSERT_TRUE(FileClockPast(clock.path(), checked.ctimeNs));
    ASSERT_TRUE(r.change(file.path()));
    if (r.putBack) {
      ASSERT_TRUE(PutBackMtime(file.path(), checked));
    }
    ASSERT_TRUE(platform::StampOfOpenFile(f, &now));
    ASSERT_TRUE(platform::StampOfPath(file.path().c_str(), &byPath));
    std::fclose(f);
    EXPECT_EQ(now, byPath);
    // Size, last write time and identity as checked: only the status-change time tells.
    EXPECT_EQ(now.size, checked.size);
    EXPECT_EQ(now.mtimeNs, checked.mtimeNs);
    EXPECT_EQ(now.fileId, checked.fileId);
    EXPECT_EQ(now.ctimeNs != checked.ctimeNs, r.seen);
    EXPECT_EQ(!(now == checked), r.seen);
  }
}

}  // namespace

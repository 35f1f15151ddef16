// JOURNAL_STREAM against standard error's descriptor: the prefix comes exactly when the
// variable holds the device and inode numbers of the file standard error is on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/logprio.h"
#include "tests/unit/temp_file.h"

namespace {

std::string DevIno(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "stat failed";
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(st.st_ino));
}

// Standard error on `path` while the object lives; the variable as given (nullopt: unset).
class StderrOn {
 public:
  StderrOn(const std::string& path, const std::optional<std::string>& journalStream) {
    saved_ = dup(STDERR_FILENO);
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    dup2(fd, STDERR_FILENO);
    close(fd);
    if (journalStream) setenv("JOURNAL_STREAM", journalStream->c_str(), 1);
    else unsetenv("JOURNAL_STREAM");
  }
  ~StderrOn() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    unsetenv("JOURNAL_STREAM");
  }

 private:
  int saved_ = -1;
};

TEST(JournalStream, OnlyStandardErrorsOwnNumbersCount) {
  TempFile log(""), other("");
  const std::string mine = DevIno(log.path()), theirs = DevIno(other.path());
  const std::string device = mine.substr(0, mine.find(':')), inode = mine.substr(mine.find(':') + 1);
  ASSERT_NE(mine, theirs);
  struct Row {
    std::optional<std::string> value;
    bool journal;
  };
  const Row rows[] = {
      {mine, true},                                          // the journal's stream is standard error
      {std::nullopt, false},                                 // no journal
      {std::string(), false},                                // set but empty
      {theirs, false},                                       // standard output's stream, say, not stderr
      {device + ":" + std::to_string(std::stoull(inode) + 1), false},
      {std::to_string(std::stoull(device) + 1) + ":" + inode, false},
      {mine + " ", false},                                   // written otherwise than systemd writes it
      {mine + ":1", false},
      {":" + inode, false},
      {"x:y", false},
  };
  for (const Row& r : rows) {
    bool journal = false;
    std::string prefix;
    {
      StderrOn on(log.path(), r.value);
      journal = platform::JournalStreamIsStderr();
      prefix = platform::LogPriorityPrefix(platform::LogLevel::Warning);
    }
    EXPECT_EQ(journal, r.journal) << (r.value ? *r.value : "(unset)");
    EXPECT_EQ(prefix, r.journal ? "<4>" : "") << (r.value ? *r.value : "(unset)");
  }
}

}  // namespace

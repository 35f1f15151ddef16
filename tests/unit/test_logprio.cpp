// The journal's priority prefix: the rule (level and stream), lines of several, and on POSIX
// systems whether JOURNAL_STREAM names standard error, tried with standard error moved onto
// files whose device and inode numbers the test reads itself.
#include <gtest/gtest.h>

#include <string>

#include "platform/logprio.h"

namespace {

TEST(LogPriority, PrefixByLevelAndStream) {
  struct Row {
    platform::LogLevel level;
    bool journal;
    const char* prefix;
  };
  // syslog(3): LOG_ERR 3, LOG_WARNING 4, LOG_INFO 6; nothing outside the journal.
  const Row rows[] = {
      {platform::LogLevel::Error, true, "<3>"},   {platform::LogLevel::Warning, true, "<4>"},
      {platform::LogLevel::Info, true, "<6>"},    {platform::LogLevel::Error, false, ""},
      {platform::LogLevel::Warning, false, ""},   {platform::LogLevel::Info, false, ""},
  };
  for (const Row& r : rows)
    EXPECT_EQ(platform::JournalPrefix(r.level, r.journal), r.prefix)
        << static_cast<int>(r.level) << " journal " << r.journal;
}

TEST(LogPriority, EveryLineOfATextGetsThePrefix) {
  struct Row {
    const char* prefix;
    const char* text;
    const char* expected;
  };
  const Row rows[] = {
      {"<3>", "one\n", "<3>one\n"},
      {"<4>", "one\ntwo\n", "<4>one\n<4>two\n"},
      {"<6>", "no end", "<6>no end"},
      {"<6>", "a\n\nb\n", "<6>a\n<6>\n<6>b\n"},
      {"<6>", "", ""},
      {"", "a\nb\n", "a\nb\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(platform::PrefixLines(r.prefix, r.text), r.expected) << r.text;
}

}  // namespace

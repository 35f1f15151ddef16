// The command line's text table: both language forms of every text, taking the same printf
// conversions in the same order (read here by a parser of its own, not by printf), and a
// Chinese form that is written in Chinese wherever the English one has words.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "cli/clitexts.h"

namespace {

// The conversions of a printf format, each as written ("%6.0f", "%llu", "%-*s"), "%%" left out.
std::vector<std::string> Conversions(const std::string& format) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    std::size_t j = i + 1;
    if (j < format.size() && format[j] == '%') {
      i = j;
      continue;
    }
    while (j < format.size() && std::strchr("-+ #0", format[j]) != nullptr) ++j;        // flags
    while (j < format.size() && (std::isdigit(static_cast<unsigned char>(format[j])) || format[j] == '*')) ++j;
    if (j < format.size() && format[j] == '.') {                                       // precision
      ++j;
      while (j < format.size() && (std::isdigit(static_cast<unsigned char>(format[j])) || format[j] == '*')) ++j;
    }
    while (j < format.size() && std::strchr("hlLqjzt", format[j]) != nullptr) ++j;      // length
    if (j >= format.size() || std::strchr("diouxXeEfFgGaAcsp", format[j]) == nullptr) {
      found.push_back("bad:" + format.substr(i));  // never equal to a form's real conversion
      return found;
    }
    found.push_back(format.substr(i, j - i + 1));
    i = j;
  }
  return found;
}

// The format with its conversions taken out: what a reader sees of it.
std::string Words(const std::string& format) {
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    std::size_t j = i + 1;
    while (j < format.size() && std::strchr("diouxXeEfFgGaAcsp%", format[j]) == nullptr) ++j;
    i = j;
  }
  return out;
}

bool HasWord(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (std::isalpha(static_cast<unsigned char>(text[i])) && std::isalpha(static_cast<unsigned char>(text[i + 1])))
      return true;
  return false;
}

bool HasNonAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return true;
  return false;
}

TEST(CliTexts, ConversionParserReadsWhatPrintfTakes) {
  const struct {
    const char* format;
    std::vector<std::string> conversions;
  } rows[] = {
      {"pass %s  %3u%%  %6.0f/s", {"%s", "%3u", "%6.0f"}},
      {"%llu min %02llu s", {"%llu", "%02llu"}},
      {"%-*s and %ld", {"%-*s", "%ld"}},
      {"100%% done", {}},
      {"%.1f s", {"%.1f"}},
      {"broken %y", {"bad:%y"}},
  };
  for (const auto& row : rows) EXPECT_EQ(Conversions(row.format), row.conversions) << row.format;
}

TEST(CliTexts, EveryTextHasBothFormsWithTheSameConversions) {
  for (std::size_t i = 0; i < clitexts::kTextCount; ++i) {
    const auto t = static_cast<clitexts::Text>(i);
    const char* english = clitexts::Form(t, 0);
    const char* chinese = clitexts::Form(t, 1);
    ASSERT_NE(english, nullptr) << i;
    ASSERT_NE(chinese, nullptr) << i;
    EXPECT_NE(std::string(english), "") << i;
    EXPECT_NE(std::string(chinese), "") << i;
    EXPECT_EQ(Conversions(english), Conversions(chinese)) << i << ": " << english << " | " << chinese;
    for (const std::string& c : Conversions(english)) EXPECT_EQ(c.rfind("bad:", 0), std::string::npos) << english;
    // Words in English are words in Chinese; a form of figures alone ("--") stays as it is.
    if (HasWord(Words(english))) {
      EXPECT_TRUE(HasNonAscii(chinese)) << i << ": " << chinese;
    }
    EXPECT_EQ(clitexts::Form(t, 2), nullptr) << i;
  }
}

TEST(CliTexts, FormatFillsTheFormOfTheLanguage) {
  using clitexts::Text;
  const struct {
    int language;
    std::string got, want;
  } rows[] = {
      {0, clitexts::Format(0, Text::GaveUp, 0.5, "v1"), "gave up after 0.5 s without adapter v1"},
      {1, clitexts::Format(1, Text::GaveUp, 0.5, "v1"), "等待 0.5 秒仍没有网卡 v1，已放弃"},
      {0, clitexts::Format(0, Text::Minutes, 2ull, 5ull), "2 min 05 s"},
      {1, clitexts::Format(1, Text::Minutes, 2ull, 5ull), "2 分 05 秒"},
      {7, clitexts::Format(7, Text::Seconds, 3ull), "3 s"},  // no forms for the code: English
  };
  for (const auto& row : rows) EXPECT_EQ(row.got, row.want) << row.language;
  EXPECT_EQ(clitexts::LanguageOf("zh"), 1);
  EXPECT_EQ(clitexts::LanguageOf("en"), 0);
  EXPECT_EQ(clitexts::LanguageOf("fr"), 0);
}

TEST(CliTexts, CauseWordsNameTheCause) {
  using platform::ErrorCause;
  const struct {
    ErrorCause cause;
    std::string text;
    int language;
    std::string want;
  } rows[] = {
      {ErrorCause::NotFound, "No such file or directory", 0, "no such file"},
      {ErrorCause::PermissionDenied, "Permission denied", 0, "permission denied"},
      {ErrorCause::NotRegular, "Is a directory", 0, "not a regular file"},
      {ErrorCause::NotFound, "No such file or directory", 1, "没有这个文件"},
      {ErrorCause::NotRegular, "Is a directory", 1, "不是普通文件"},
      {ErrorCause::Other, "Input/output error", 0, "Input/output error"},  // the system's own words
  };
  for (const auto& row : rows) {
    platform::SystemError e;
    e.cause = row.cause;
    e.text = row.text;
    EXPECT_EQ(clitexts::CauseWords(e, row.language), row.want) << row.text;
    EXPECT_EQ(clitexts::CauseLine("a.bin", e, row.language), "upgrade-cli: a.bin: " + row.want);
  }
}

}  // namespace

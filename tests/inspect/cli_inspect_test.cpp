// `upgrade-cli inspect` and the refusal test of `send`: standard output carries the trace and
// then the version line, the box text goes to standard error, and the exit status tells the
// verdict.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/commands.h"
#include "cli/escape.h"
#include "tests/inspect/support.h"
#include "tools/mkfile/builder.h"
#include "transmit/state.h"

namespace {

struct CommandRun {
  int status = -1;
  std::string out, err;
};

// Runs the inspect command on a fresh CLI11 app and returns its status, standard output and
// standard error. The arguments are reversed because CLI11's vector overload of parse reads them
// from the back. The status stays -1 unless the command's callback sets it.
CommandRun Inspect(std::vector<std::string> args) {
  CLI::App app;
  int status = -1;
  AddInspectCommand(app, status);
  args.insert(args.begin(), "inspect");
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  app.parse(reversed);
  CommandRun run;
  run.out = testing::internal::GetCapturedStdout();
  run.err = testing::internal::GetCapturedStderr();
  run.status = status;
  return run;
}

// A package with the single unit ROUTER, 65536 bytes long. The analysis accepts it, but its trace
// names the BOOT and MODEM units it lacks, as kPkgTrace expects.
mkfile::CFileImage GoodPackage(const std::string& version = "7.0.1") {
  mkfile::SPackagePlan p;
  p.strVersion = version;
  mkfile::SUnitPlan u;
  u.strName = "ROUTER";
  p.units = {u};
  p.qwSize = 65536;
  return mkfile::BuildPackage(p);
}

// An image of n zero bytes, made by resizing an empty image. Inspect reports it as having no valid
// header.
mkfile::CFileImage Zeros(std::uint64_t n) {
  mkfile::CFileImage f;
  f.Resize(n);
  return f;
}

// The trace printed before the version line for GoodPackage's package. The lines end in "\r\n",
// each with a leading space on the second line.
const std::string kPkgTrace =
    "upgrade file have not unit file :BOOT.\r\n upgrade file have not file:BOOT\r\n"
    "upgrade file have not unit file :MODEM.\r\n upgrade file have not file:MODEM\r\n";
// The trace for the 65536-byte zero file; its last line reports the total length and ends in a
// bare "\n".
const std::string kZeroTrace =
    "upgrade file header lossed.\r\nVerify upg file header failed.\r\nthe imageTotalLen is 65536!\n";

// Statuses seen in the rows: 0 when the version is read, 1 when the file is invalid, too small or
// cannot be opened, and 3 for a trx image. The trx image still prints its version but puts the
// policy refusal on standard error.
TEST(InspectCommand, OutputErrorAndStatus) {
  inspect_test::ScratchDir dir;
  const std::string pkg = dir.Write("p.bin", GoodPackage());
  const std::string zeros = dir.Write("z.BIN", Zeros(65536));
  const std::string small = dir.Write("s.bin", Zeros(100));
  const std::string trx = dir.Write("t.trx", mkfile::BuildTrx({0x100000, "Q770", "2.2"}));
  const std::string upper = dir.Write("t.TRX", mkfile::BuildTrx({0x100000, "Q770", "2.2"}));
  // Versions that would move a terminal's cursor or clear its screen.
  const std::string pkgEsc = dir.Write("e.bin", GoodPackage("7.0\n\x1b[2J\x1b]0;x\x07\\"));
  // The expected rows show these control characters and backslashes escaped in the version line,
  // so they reach the terminal as plain text.
  const std::string trxEsc = dir.Write("e.trx", mkfile::BuildTrx({0x100000, "Q770", "2.2\r\tx\x7f"}));
  const std::string kPolicy = "Parsing the file failed, maybe caused by unmatched upgrade policy!\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } rows[] = {
      {{pkg}, 0, kPkgTrace + "Version: 7.0.1\n", ""},
      {{"--lang", "zh", pkg}, 0, kPkgTrace + "版本: 7.0.1\n", ""},
      {{"--lang", "en", zeros}, 1, kZeroTrace + "Analyse file version failed! Please check your file!\n",
       "the file is invalid!\n"},
      {{"--lang", "zh", zeros}, 1, kZeroTrace + "获取版本号失败，请检查你的文件!\n", "文件校验错误\n"},
      {{small}, 1, "The size of firmware file seems wrong!\n", ""},
      {{trx}, 3, "Version: 2.2\n", kPolicy},
      {{"--lang", "zh", trx}, 3, "版本: 2.2\n", "解析映像文件失败，可能原因是升级文件和升级策略不匹配!\n"},
      {{pkgEsc}, 0, kPkgTrace + "Version: 7.0\\n\\x1b[2J\\x1b]0;x\\x07\\\\\n", ""},
      {{trxEsc}, 3, "Version: 2.2\\r\\tx\\x7f\n", kPolicy},
      {{"--lang", "zh", upper}, 1, "获取版本号失败，请检查你的文件!\n", ""},
      // A file that cannot be opened: the window's line, then the cause.
      {{dir.Path("missing.bin")}, 1, "Analyse file version failed! Please check your file!\n",
       "upgrade-cli: " + dir.Path("missing.bin") + ": no such file\n"},
      {{"--lang", "zh", dir.Path("missing.bin")}, 1, "获取版本号失败，请检查你的文件!\n",
       "upgrade-cli: " + dir.Path("missing.bin") + ": 没有这个文件\n"},
      {{dir.Path("")}, 1, "Analyse file version failed! Please check your file!\n",
       "upgrade-cli: " + dir.Path("") + ": not a regular file\n"},
  };
  // Each row runs on its own app, and failures are labelled with the row's last argument, the file
  // path.
  for (const auto& row : rows) {
    const CommandRun run = Inspect(row.args);
    EXPECT_EQ(run.status, row.status) << row.args.back();
    EXPECT_EQ(run.out, row.out) << row.args.back();
    EXPECT_EQ(run.err, row.err) << row.args.back();
  }
}

TEST(EscapeFileText, ControlCharactersAndBackslashesAreWrittenAsEscapes) {
  const struct {
    std::string in, out;
  } rows[] = {
      {"", ""},
      {"V3.2.7 test", "V3.2.7 test"},
      {"1.0\n2.0", "1.0\\n2.0"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"a\r\tb", "a\\r\\tb"},
      {"C:\\fw", "C:\\\\fw"},          // a lone backslash doubled
      {"\\n", "\\\\n"},              // a backslash and an n: not read back as a newline
      {std::string("\0\x01\x1f\x7f", 4), "\\x00\\x01\\x1f\\x7f"},
      {" ~", " ~"},                    // the printable ends are kept
      {"版本 \xc2\x9b", "版本 \xc2\x9b"},  // bytes from 0x80 on are kept as they are
  };
  // Each row checks one case: empty text stays empty, printable ASCII and bytes from 0x80 on are
  // kept, and each control character or backslash becomes an escape.
  for (const auto& row : rows) EXPECT_EQ(EscapeFileText(row.in), row.out) << row.out;
  // Every one of the 33 control characters, and nothing else of the 7-bit range, is escaped.
  for (int c = 0; c < 128; ++c) {
    const std::string escaped = EscapeFileText(std::string(1, static_cast<char>(c)));
    // 0x00 to 0x1f plus 0x7f gives the 33 control characters.
    const bool control = c < 0x20 || c == 0x7f;
    // The single-character input must grow exactly when it is a control character or a backslash;
    // every other 7-bit character comes back as itself.
    EXPECT_EQ(escaped.size() != 1, control || c == '\\') << c;
    // No escape may itself contain a raw control byte, or the terminal could still act on it.
    for (const char e : escaped) EXPECT_FALSE(static_cast<unsigned char>(e) < 0x20 || e == 0x7f) << c;
  }
}

TEST(InspectCommand, UsageErrors) {
  const std::vector<std::vector<std::string>> rows = {
      {},                             // no file
      {"--lang", "fr", "a.bin"},      // unknown language
      {"--lang"},                     // no value
      {"a.bin", "b.bin"},             // two files
  };
  for (const auto& args : rows) {
    CLI::App app;
    int status = -1;
    AddInspectCommand(app, status);
    std::vector<std::string> all = args;
    all.insert(all.begin(), "inspect");
    std::vector<std::string> reversed(all.rbegin(), all.rend());
    // Every usage error throws from parse before the callback runs, which is why the status is
    // still -1.
    EXPECT_THROW(app.parse(reversed), CLI::ParseError);
    EXPECT_EQ(status, -1);
  }
}

TEST(RefusedLikeStart, WhatTheWindowWouldShow) {
  inspect_test::ScratchDir dir;
  const std::string pkg = dir.Write("p.bin", GoodPackage());
  const std::string zeros = dir.Write("z.bin", Zeros(65536));
  const std::string small = dir.Write("s.bin", Zeros(100));
  const std::string trx = dir.Write("t.trx", mkfile::BuildTrx({0x100000, "Q770", "2.2"}));
  const std::string trxSmall = dir.Write("s.trx", mkfile::BuildTrx({0x1000, "Q770", "2.2"}));
  const std::string exe = dir.Write("p.exe", GoodPackage());
  const struct {
    std::string path;
    int language;
    bool refused;
    std::string message;
    int policy;
  } rows[] = {
      {pkg, 0, false, "", 1},
      {pkg, 1, false, "", 1},
      {trx, 0, true, "Parsing the file failed, maybe caused by unmatched upgrade policy!", 2},
      {trx, 1, true, "解析映像文件失败，可能原因是升级文件和升级策略不匹配!", 2},
      {zeros, 0, true, "the file is invalid!\nAnalyse file version failed! Please check your file!", 1},
      {zeros, 1, true, "文件校验错误\n获取版本号失败，请检查你的文件!", 1},
      {small, 0, true, "The size of firmware file seems wrong!", 1},
      {trxSmall, 1, true, "firmware文件的大小有异常!", 2},
      {exe, 0, true, "Analyse file version failed! Please check your file!", 3},
      {dir.Path("missing.bin"), 0, true, "Analyse file version failed! Please check your file!", 1},
  };
  // With policy 1, a trx image (file policy 2) is refused with the mismatch text, while a package
  // passes.
  g_nPolicy = 1;  // as the command line runs
  for (const auto& row : rows) {
    inspect_test::TraceCapture trace;
    // "stale" proves the call overwrites the message, emptying it when the file is accepted.
    std::string message = "stale";
    // Reset before each row so that the compared value is the one this call stored.
    g_nFilePolicy = 0;
    EXPECT_EQ(RefusedLikeStart(row.path, row.language, message), row.refused) << row.path;
    EXPECT_EQ(message, row.message) << row.path;
    EXPECT_EQ(g_nFilePolicy.load(), row.policy) << row.path;
  }
  g_nFilePolicy = 3;
}

}  // namespace

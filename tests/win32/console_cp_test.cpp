// upgrade-cli.exe's Chinese text where a Windows operator reads it: in a console whose code
// page is 936 (Simplified Chinese; console_wine.sh runs this program with Wine's locale
// zh_CN.GBK, so the console starts in it, as on a Chinese Windows), the console shows the characters
// themselves; redirected to a file, the bytes are UTF-8 without a byte-order mark. (Wine
// cannot give a Chinese name to a Linux file in that locale, as no Linux locale of that
// name is installed: the file names here are ASCII; the Unicode names are tested with
// UTF-8 file names in unicode_paths_wine.sh and the dialog tests.)
// The other tests here: the window program's --version and --help reach the console it was
// started from (a program of the window subsystem has none of its own), and every program's
// text through a pipe has one line end throughout, LF.
//   console_cp_test UPGRADE_CLI_EXE [UPGRADE_EXE UPGRADE_DEVSIM_EXE UPGRADE_MKFILE_EXE]
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/text.h"
#include "tools/mkfile/builder.h"

namespace {

std::wstring g_cli;
std::wstring g_window, g_devsim, g_mkfile;  // empty: those tests are skipped

class ConsoleText : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root = std::filesystem::temp_directory_path() / ("upgrade-console-" + std::to_string(rd()));
    std::filesystem::create_directories(root);
    file = (root / L"V3.bin").wstring();
    mkfile::SPackagePlan plan;
    plan.strVersion = "V3 测试";
    mkfile::SUnitPlan boot;
    boot.info = mkfile::Bytes(70000, 0x5A);
    plan.units.push_back(boot);
    ASSERT_TRUE(mkfile::BuildPackage(plan).WriteTo(platform::win32::Narrow(file)));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // Runs upgrade-cli.exe inspect --lang zh FILE with standard output on `out` (the console
  // when nullptr); its exit status.
  DWORD Inspect(HANDLE out) {
    std::wstring cmd = L"\"" + g_cli + L"\" inspect --lang zh \"" + file + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (out) {
      si.dwFlags = STARTF_USESTDHANDLES;
      si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
      si.hStdOutput = out;
      si.hStdError = out;
    }
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, out ? TRUE : FALSE, 0, nullptr, nullptr, &si, &pi))
      return 0xFFFFFFFF;
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD status = 0xFFFFFFFF;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return status;
  }

  std::filesystem::path root;
  std::wstring file;
};

// The screen buffer's lines, trailing blanks cut.
std::vector<std::wstring> ScreenLines(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  std::vector<std::wstring> lines;
  if (!GetConsoleScreenBufferInfo(screen, &info)) return lines;
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
    row.resize(read);
    while (!row.empty() && row.back() == L' ') row.pop_back();
    lines.push_back(row);
  }
  return lines;
}

TEST_F(ConsoleText, ChineseShowsInACodePage936Console) {
  FreeConsole();
  ASSERT_TRUE(AllocConsole());
  ASSERT_EQ(GetConsoleOutputCP(), 936u) << "run this test with LC_ALL=zh_CN.GBK, on an X display";
  HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Inspect(nullptr), 0u);
  const std::vector<std::wstring> lines = ScreenLines(screen);
  CloseHandle(screen);
  FreeConsole();
  bool found = false;
  for (const std::wstring& l : lines) found = found || l == L"版本: V3 测试";
  std::string shown;
  for (const std::wstring& l : lines) shown += platform::win32::Narrow(l) + "\n";
  EXPECT_TRUE(found) << "the console shows:\n" << shown;
}

TEST_F(ConsoleText, UTF8WithoutAByteOrderMarkInAFile) {
  const std::filesystem::path outPath = root / L"out.txt";
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  const DWORD status = Inspect(out);
  CloseHandle(out);
  EXPECT_EQ(status, 0u);
  std::ifstream in(outPath, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.rfind("\xEF\xBB\xBF", 0), 0u) << "a byte-order mark";
  EXPECT_NE(bytes.find("\xE7\x89\x88\xE6\x9C\xAC: V3 \xE6\xB5\x8B\xE8\xAF\x95\n"), std::string::npos) << bytes;
}

// Runs a command line with no handles of its own or with standard output and error on `out`;
// its exit status, or 0xFFFFFFFF when it could not start or did not end within a minute.
// `flags` are CreateProcessW's: DETACHED_PROCESS starts a program without the caller's
// console, as Windows starts every program of the window subsystem (Wine would hand it the
// console's handles otherwise).
DWORD RunCommand(std::wstring cmd, HANDLE out, DWORD flags = 0) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (out) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = out;
  }
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, out ? TRUE : FALSE, flags, nullptr, nullptr, &si, &pi))
    return 0xFFFFFFFF;
  DWORD status = 0xFFFFFFFF;
  if (WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &status);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return status;
}

// Runs a command line with standard output and error on one pipe; what came through it.
std::string ThroughAPipe(const std::wstring& cmd, DWORD& status) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 1 << 20)) return {};
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  std::string bytes;
  // The reader runs beside the program, so that a long text never fills the pipe.
  HANDLE reader = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* args = static_cast<std::pair<HANDLE, std::string*>*>(p);
        char buf[4096];
        DWORD n = 0;
        while (ReadFile(args->first, buf, sizeof buf, &n, nullptr) && n > 0) args->second->append(buf, n);
        return 0;
      },
      new std::pair<HANDLE, std::string*>(readEnd, &bytes), 0, nullptr);
  status = RunCommand(cmd, writeEnd);
  CloseHandle(writeEnd);
  WaitForSingleObject(reader, 60000);
  CloseHandle(reader);
  CloseHandle(readEnd);
  return bytes;
}

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

TEST_F(ConsoleText, TheWindowProgramAnswersInTheConsoleItWasStartedFrom) {
  if (g_window.empty()) GTEST_SKIP() << "no upgrade.exe given";
  struct Row {
    const wchar_t* args;
    std::wstring expected;  // the start of a line the console must show
  };
  const Row rows[] = {
      {L"--version", L"upgrade " + platform::win32::Widen(UPGRADE_TEST_VERSION) + L" "},
      {L"--help", L"Usage: upgrade [OPTIONS]"},
      {L"-h", L"  --version"},
  };
  for (const Row& row : rows) {
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(screen, INVALID_HANDLE_VALUE);
    EXPECT_EQ(RunCommand(Quoted(g_window) + L" " + row.args, nullptr, DETACHED_PROCESS), 0u)
        << platform::win32::Narrow(row.args);
    const std::vector<std::wstring> lines = ScreenLines(screen);
    CloseHandle(screen);
    FreeConsole();
    bool found = false;
    std::string shown;
    for (const std::wstring& l : lines) {
      found = found || l.rfind(row.expected, 0) == 0;
      shown += platform::win32::Narrow(l) + "\n";
    }
    EXPECT_TRUE(found) << "upgrade.exe " << platform::win32::Narrow(row.args) << ": the console shows:\n" << shown;
  }
}

TEST_F(ConsoleText, OneLineEndThroughAPipe) {
  if (g_window.empty()) GTEST_SKIP() << "no upgrade.exe, upgrade-devsim.exe and upgrade-mkfile.exe given";
  // A package whose header CRC is spoiled: its trace lines are written with "\r\n".
  mkfile::SPackagePlan spoiled;
  spoiled.bBadHeaderCrc = true;
  mkfile::SUnitPlan boot;
  boot.info = mkfile::Bytes(70000, 0x11);
  spoiled.units.push_back(boot);
  const std::wstring bad = (root / L"spoiled.bin").wstring();
  ASSERT_TRUE(mkfile::BuildPackage(spoiled).WriteTo(platform::win32::Narrow(bad)));
  struct Row {
    std::wstring cmd;
    DWORD status;
    const char* expected;  // a text the output holds, so that it is not empty by accident
  };
  const Row rows[] = {
      {Quoted(g_cli) + L" inspect " + Quoted(bad), 1, "crc verify falied"},
      {Quoted(g_cli) + L" inspect --lang zh " + Quoted(file), 0, "\xE7\x89\x88\xE6\x9C\xAC: V3"},
      {Quoted(g_cli) + L" --version", 0, "upgrade-cli "},
      {Quoted(g_cli) + L" send --help", 0, "--passes"},
      {Quoted(g_cli) + L" plan " + Quoted(file), 0, "pass"},
      {Quoted(g_cli) + L" nosuchcommand", 2, "nosuchcommand"},
      {Quoted(g_cli) + L" inspect", 2, "FILE"},
      {Quoted(g_window) + L" --version", 0, "upgrade "},
      {Quoted(g_window) + L" --help", 0, "Options:"},
      {Quoted(g_devsim) + L" --help", 0, "--interface"},
      {Quoted(g_devsim) + L" -i nosuchadapter", 2, "nosuchadapter"},
      {Quoted(g_mkfile) + L" --help", 0, "Subcommands:"},
      {Quoted(g_mkfile) + L" package --unit BOOT,nosuchkey=1 " + Quoted((root / L"x.bin").wstring()), 2, "nosuchkey"},
  };
  for (const Row& row : rows) {
    const std::string cmd = platform::win32::Narrow(row.cmd);
    DWORD status = 0;
    const std::string out = ThroughAPipe(row.cmd, status);
    EXPECT_EQ(status, row.status) << cmd << "\n" << out;
    EXPECT_NE(out.find(row.expected), std::string::npos) << cmd << " printed:\n" << out;
    EXPECT_NE(out.find('\n'), std::string::npos) << cmd << " printed no line";
    EXPECT_EQ(out.find('\r'), std::string::npos) << cmd << " printed a CR:\n" << out;
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: console_cp_test UPGRADE_CLI_EXE\n");
    return 2;
  }
  g_cli = platform::win32::Widen(argv[1]);
  if (argc >= 5) {
    g_window = platform::win32::Widen(argv[2]);
    g_devsim = platform::win32::Widen(argv[3]);
    g_mkfile = platform::win32::Widen(argv[4]);
  }
  return RUN_ALL_TESTS();
}

// upgrade-cli: the command-line front end of the upgrade tool.
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include <sstream>

#include "cli/commands.h"
#include "inspect/trace.h"
#include "platform/console.h"
#include "res/version.h"

namespace {

// The analysis's trace goes where the program's other text goes (platform::WriteText).
void PrintTraceLine(const char* line, std::size_t length) { platform::WriteText(stdout, std::string(line, length)); }

// A first word that names no command: one line with the commands there are; false for a known
// one (or none: CLI11 says what is missing).
bool UnknownCommandSaid(const CLI::App& app, int argc, char** argv) {
  if (argc <= 1 || argv[1][0] == '-') return false;
  std::string names;
  bool known = false;
  for (const CLI::App* sub : app.get_subcommands({})) {
    known = known || sub->get_name() == argv[1];
    names += (names.empty() ? "" : ", ") + sub->get_name();
  }
  if (!known)
    platform::PrintText(stderr, "upgrade-cli: unknown command \"%s\"; the commands are %s (see --help)\n", argv[1],
                        names.c_str());
  return !known;
}

// The word that was most likely meant as FILE when the command found none: one that begins
// with '-' and is no option of the command ("-fw.bin"), before any "--"; "" for none.
std::string DashFileName(const CLI::App& app, int argc, char** argv) {
  const std::vector<CLI::App*> parsed = app.get_subcommands();
  if (parsed.empty()) return {};
  const CLI::App* sub = parsed.front();
  const CLI::Option* file = sub->get_option_no_throw("FILE");
  if (file == nullptr || file->count() > 0) return {};
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    if (word.size() < 2 || word[0] != '-') continue;
    const std::string name = word.substr(0, word.find('='));
    if (sub->get_option_no_throw(name) == nullptr) return word;
  }
  return {};
}

// A usage error as one line, status 2; --help's text, status 0.
int ParseErrorSaid(CLI::App& app, const CLI::ParseError& e, int argc, char** argv) {
  if (e.get_exit_code() == 0) {
    std::ostringstream out, err;
    const int code = app.exit(e, out, err);
    platform::WriteText(stdout, out.str());
    platform::WriteText(stderr, err.str());
    return code;
  }
  if (const std::string word = DashFileName(app, argc, argv); !word.empty()) {
    platform::PrintText(stderr,
                        "upgrade-cli: \"%s\": a file name that begins with '-' must follow -- or start with ./ "
                        "(see --help)\n",
                        word.c_str());
    return 2;
  }
  std::string what = e.what();
  for (char& c : what)
    if (c == '\n') c = ' ';
  platform::PrintText(stderr, "upgrade-cli: %s (see --help)\n", what.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  platform::HoldStandardStreams();
  argv = platform::Utf8Arguments(argc, argv);
  platform::SetBinaryStdout();
  inspect::SetTraceSink(PrintTraceLine);
  CLI::App app{"Firmware upgrade tool: inspects upgrade files and sends them to every device on\n"
               "the segment as a paced carousel of UDP multicast datagrams (224.0.0.119:13456)."};
  app.require_subcommand(1);
  app.set_version_flag("--version", res::VersionLine("upgrade-cli"));
  // "/path/file.bin" is a file, not a Windows-style option.
  app.allow_windows_style_options(false);
  int status = 0;
  AddAdaptersCommand(app, status);
  AddSendCommand(app, status);
  AddInspectCommand(app, status);
  AddPlanCommand(app, status);
  if (UnknownCommandSaid(app, argc, argv)) return platform::FinishOutput("upgrade-cli", 2);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return platform::FinishOutput("upgrade-cli", ParseErrorSaid(app, e, argc, argv));
  }
  // Every command's output is checked here once: text that could not be written is status 1.
  return platform::FinishOutput("upgrade-cli", status);
}

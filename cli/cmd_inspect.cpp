// upgrade-cli inspect: the analysis the window runs once a file is chosen, then what its
// Start answers; and the refusal test that `send` runs before it starts the worker.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/clitexts.h"
#include "cli/commands.h"
#include "cli/escape.h"
#include "platform/console.h"
#include "inspect/analysis.h"
#include "inspect/fileio.h"
#include "inspect/filekind.h"
#include "res/texts.h"
#include "transmit/state.h"
#include "transmit/transmission.h"

namespace {

struct InspectOptions {
  std::string lang = "en";
  std::string file;
};

std::string TextOf(texts::Message m, int language) {
  const char* text = texts::MessageText(m, language);
  return std::string(text ? text : "");
}

// The analysis, its version line and Start's verdict: the exit status.
int RunInspect(const InspectOptions& o) {
  const int nLanguage = clitexts::LanguageOf(o.lang);
  g_nPolicy = 1;  // the upgrade policy the window runs with
  // The window's "file is invalid" box goes to standard error.
  const inspect::MessageBoxFn box = [](const char* text, const char* /*caption*/) {
    platform::PrintText(stderr, "%s\n", text);
    std::fflush(stderr);
  };
  const inspect::SFileAnalysis verdict = inspect::AnalyseFile(o.file.c_str(), inspect::FileExtensionOf(o.file), nLanguage, box);
  g_nFilePolicy = verdict.nFilePolicy;
  platform::PrintText(stdout, "%s\n", EscapeFileText(verdict.strVersionLine).c_str());
  std::fflush(stdout);
  if (!verdict.Accepted()) {
    // A file that cannot be opened: why, after what the window shows.
    if (platform::SystemError why; !clitexts::OpensForReading(o.file, &why))
      platform::PrintText(stderr, "%s\n", clitexts::CauseLine(o.file, why, nLanguage).c_str());
    return 1;
  }
  // Shown, yet Start would refuse it: its message, status 3.
  if (const std::optional<texts::Message> refusal = RefusalMessage(CheckFileForStart(o.file.c_str(), false))) {
    platform::PrintText(stderr, "%s\n", TextOf(*refusal, nLanguage).c_str());
    std::fflush(stderr);
    return 3;
  }
  return 0;
}

}  // namespace

void AddInspectCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<InspectOptions>();
  CLI::App* cmd = app.add_subcommand(
      "inspect",
      "Analyse an upgrade file as the window does once it is chosen: the routines' trace on\n"
      "standard output, then the text of the version line (control characters escaped).\n"
      "Exit status 0 when the window's Start would accept the file, 1 when the analysis\n"
      "refuses it, 3 when it shows a version but Start would refuse it (its message on\n"
      "standard error).");
  cmd->add_option("--lang", options->lang, "Language of the version line: en or zh")
      ->check(CLI::IsMember({"en", "zh"}))
      ->default_val("en");
  cmd->add_option("FILE", options->file, "The upgrade file (.bin, .BIN or .trx)")->required();
  cmd->callback([options, &status] { status = RunInspect(*options); });
}

// The window only lets Start be pressed after an accepted analysis, so a refused analysis is
// answered with what the window showed instead: the box (if any) and the version line, joined
// by "\n", without a final one.
bool AnalysisRefused(const std::string& path, int language, std::string& message) {
  message.clear();
  std::vector<std::string> shown;
  const inspect::MessageBoxFn box = [&shown](const char* text, const char* /*caption*/) {
    shown.emplace_back(text);
  };
  const inspect::SFileAnalysis verdict =
      inspect::AnalyseFile(path.c_str(), inspect::FileExtensionOf(path), language, box);
  g_nFilePolicy = verdict.nFilePolicy;
  if (verdict.Accepted()) return false;
  for (const std::string& text : shown) message += text + "\n";
  message += verdict.strVersionLine;
  return true;
}

bool RefusedLikeStart(const std::string& path, int language, std::string& message) {
  if (AnalysisRefused(path, language, message)) return true;
  const std::optional<texts::Message> refusal = RefusalMessage(CheckFileForStart(path.c_str(), false));
  if (!refusal) return false;
  message = TextOf(*refusal, language);
  return true;
}

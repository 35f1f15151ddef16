// upgrade-cli plan: how many passes to send before the devices hold the file, and how long
// that takes, for a file measured as the sender measures it.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/checks.h"
#include "cli/clitexts.h"
#include "cli/commands.h"
#include "cli/json.h"
#include "cli/planning.h"
#include "platform/console.h"
#include "transmit/datagram.h"
#include "transmit/planner.h"

namespace {

struct PlanOptions {
  PlanFigures figures;
  bool json = false;
  std::string lang = "en";
  std::string file;
};

// The file as `send` would take it: a regular file that opens, measured by MeasureBinFile.
// Answers 0 with the length and the datagram count, or 1 with a message on standard error.
int MeasureForPlan(const std::string& path, int language, std::uint32_t& length, std::uint32_t& chunks) {
  using clitexts::Text;
  const auto say = [](const std::string& line) { platform::PrintText(stderr, "upgrade-cli: %s\n", line.c_str()); };
  // Only a regular file that opens is measured (the open refuses anything else at once).
  if (platform::SystemError why; !clitexts::OpensForReading(path, &why)) {
    say(clitexts::Format(language, Text::PlanCannotOpen, path.c_str()));
    platform::PrintText(stderr, "%s\n", clitexts::CauseLine(path, why, language).c_str());
    return 1;
  }
  if (MeasureBinFile(path.c_str()) != 0) {
    say(clitexts::Format(language, Text::PlanTooLong, path.c_str()));
    return 1;
  }
  length = g_hdrTemplate.dwTotalLen;
  chunks = g_hdrTemplate.dwPacketCount;
  if (chunks == 0) {
    say(clitexts::Format(language, Text::PlanEmpty, path.c_str()));
    return 1;
  }
  return 0;
}

int RunPlan(const PlanOptions& o) {
  const int language = clitexts::LanguageOf(o.lang);
  std::uint32_t length = 0, chunks = 0;
  if (MeasureForPlan(o.file, language, length, chunks) != 0) return 1;

  const PlanForFile p = PlanFor(o.figures, length, chunks);
  if (p.plan.status != PlanStatus::Ok) {  // the validators keep every input in range
    platform::PrintText(stderr, "upgrade-cli: %s\n", clitexts::Format(language, clitexts::Text::PlanNone).c_str());
    return 1;
  }
  if (o.json) {
    JsonObject object;
    AddPlanMembers(object, o.file, p);
    platform::WriteText(stdout, object.Line() + "\n");
  } else {
    PrintPlan(stdout, "", o.file, p, language);
  }
  std::fflush(stdout);
  return p.plan.bReachable ? 0 : 1;
}

}  // namespace

void AddPlanCommand(CLI::App& app, int& status) {
  auto opts = std::make_shared<PlanOptions>();
  CLI::App* cmd = app.add_subcommand(
      "plan",
      "Tell how many passes of FILE to send so that, with the chance asked for, every one of\n"
      "the devices holds every chunk, when each device loses datagrams independently at the\n"
      "given rate; and how long those passes take at the sender's pace (by default a 1 ms\n"
      "pause per datagram, about 970 datagrams per second). FILE is measured as `send` measures it,\n"
      "not verified: `upgrade-cli inspect FILE` tells whether `send` accepts it. Exit status\n"
      "0 with a plan, 1 when the file cannot be planned or no number of passes up to 1000\n"
      "reaches the confidence.");
  AddPlanOptions(cmd, opts->figures);
  cmd->add_option("--pause", opts->figures.pause,
                  "The pause after each datagram the time is reckoned at, as `send --pause` takes\n"
                  "it: 100us to 1s (default 1ms)")
      ->check(PauseValidator());
  cmd->add_flag("--json", opts->json, "Print the plan as one JSON object");
  cmd->add_option("--lang", opts->lang, "Language of the plan's lines and messages: en (default) or zh")
      ->check(CLI::IsMember({"en", "zh"}));
  cmd->add_option("FILE", opts->file, "The upgrade file")->required();
  cmd->callback([opts, &status] { status = RunPlan(*opts); });
}

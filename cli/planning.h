// The pass planner's figures on the command line, as `plan` and `send --passes auto` take
// them (--loss, --devices, --confidence), and the plan as both show it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/json.h"
#include "transmit/planner.h"

struct PlanFigures {
  std::string loss = "0.01";
  std::string confidence = "0.99";
  std::uint32_t devices = 1;
  std::string pause = "1ms";  // the pause after each datagram the time is reckoned at (--pause)
};

// Adds --loss, --devices and --confidence to `cmd`, checked as they are read; `loss`,
// `devices` and `confidence` are the options' handles (for a command that takes them only
// with another option).
struct PlanOptionHandles {
  CLI::Option* loss = nullptr;
  CLI::Option* devices = nullptr;
  CLI::Option* confidence = nullptr;
};
PlanOptionHandles AddPlanOptions(CLI::App* cmd, PlanFigures& figures);

// The plan for the figures (checked by their options) and a file of `chunks` datagrams.
struct PlanForFile {
  double loss = 0;
  double confidence = 0;
  std::uint32_t devices = 1;
  std::uint32_t bytes = 0;
  std::uint32_t chunks = 0;
  std::uint32_t pauseUs = 1000;
  SPassPlan plan;
};
PlanForFile PlanFor(const PlanFigures& figures, std::uint32_t bytes, std::uint32_t chunks);

// The sender's planned pace at a pause of pauseUs microseconds, datagrams per second.
double PlannedRate(std::uint32_t pauseUs);

// "1 ms", "250 us", "1.5 ms", "1 s": a pause for reading.
std::string PauseText(std::uint32_t pauseUs);

// The plan as lines of text for reading, the file named `name` ("FILE: 300000 bytes, ...",
// "passes   6 (chance 99.93%)", "time     2 s for 6 passes ..."), each line begun with `prefix`,
// in the language of code `language` (clitexts).
void PrintPlan(std::FILE* to, const std::string& prefix, const std::string& name, const PlanForFile& p,
               int language = 0);
// The plan's members of a JSON object: file, bytes, chunks, loss, devices, confidence, passes,
// reachable, probability, seconds, datagrams_per_second, max_passes.
void AddPlanMembers(JsonObject& object, const std::string& name, const PlanForFile& p);

// A length of time for reading: "45 s", "2 min 05 s", "3 h 20 min" (rounded up), in the
// language of code `language`.
std::string Duration(double seconds, int language = 0);

// A share as a percentage for reading: "5%", "0.1%", "99.5%"; with as many digits as it takes
// for a share below 1 never to read 100% ("99.99999%"), "99.99%+" where none does.
std::string Percent(double share);

// The chance of a plan as a percentage for reading, cut (not rounded) to two decimals, so that
// a chance short of certainty never reads 100%: "100.00%" only when `certain` (no loss); more
// decimals while the cut reads less than the `confidence` the chance meets ("99.999%" beside a
// confidence of 99.999%); "99.99%+" for a chance too close to 1 to show.
std::string ChancePercent(double chance, double confidence, bool certain);

/*
 * Turns the plan options' text into numbers, asks the pass planner for a plan, and renders that
 * plan as text lines or JSON members. AddPlanOptions registers --loss, --devices and --confidence
 * with validators built on ParseShare. PlanFor parses the same strings again, counting on them
 * having passed those validators, and converts --pause from microseconds to seconds for
 * PlanPasses. PrintPlan and AddPlanMembers only read the resulting PlanForFile, formatting its
 * figures through Percent, ChancePercent, Duration, PauseText and PlannedRate.
 */
#include "cli/planning.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "cli/checks.h"
#include "cli/clitexts.h"
#include "platform/console.h"

namespace {

// A share written as a fraction ("0.05", "1e-4") or a percentage ("5%"); false for anything else.
bool ParseShare(const std::string& text, double& share) {
  if (text.empty()) return false;
  // A trailing '%' divides by 100: "5%" leaves digits "5", v = 5, share 0.05.
  const bool percent = text.back() == '%';
  const std::string digits = percent ? text.substr(0, text.size() - 1) : text;
  // Decimal only: strtod would also take "inf", "nan" and hexadecimal.
  if (digits.empty() || digits.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
  char* end = nullptr;
  const double v = std::strtod(digits.c_str(), &end);
  // strtod must consume every character, so "1e" or "1.2.3" is refused; "1e999" overflows to
  // infinity and is refused too.
  if (end != digits.c_str() + digits.size() || !std::isfinite(v)) return false;
  share = percent ? v / 100.0 : v;
  return true;
}

CLI::Validator ShareValidator(bool aboveZero, const std::string& words) {
  return CLI::Validator(
      [aboveZero, words](std::string& text) -> std::string {
        double v = 0;
        if (ParseShare(text, v) && (aboveZero ? v > 0.0 : v >= 0.0) && v < 1.0) return {};
        return words;
      },
      "SHARE");
}

}  // namespace

PlanOptionHandles AddPlanOptions(CLI::App* cmd, PlanFigures& figures) {
  PlanOptionHandles h;
  h.loss = cmd->add_option("--loss", figures.loss,
                           "Share of datagrams each device loses, 0 up to (not including) 1, as a fraction\n"
                           "(0.05) or a percentage (5%) (default 0.01)")
               ->check(ShareValidator(false, "the loss is a share from 0 up to but not including 1 (0.05), or a "
                                             "percentage from 0% up to but not including 100% (5%)"));
  h.devices = cmd->add_option("--devices", figures.devices, "Number of devices (default 1)")
                  ->check(WholeNumberFrom(1, 4294967295ull));
  h.confidence = cmd->add_option("--confidence", figures.confidence,
                                 "Chance wanted that every device holds every chunk, above 0 and below 1, as a\n"
                                 "fraction (0.99) or a percentage (99%) (default 0.99)")
                     ->check(ShareValidator(true, "the confidence is a share above 0 and below 1 (0.99), or a "
                                                  "percentage above 0% and below 100% (99%)"));
  return h;
}

PlanForFile PlanFor(const PlanFigures& figures, std::uint32_t bytes, std::uint32_t chunks) {
  PlanForFile p;
  // The return values are ignored, so a text that did not parse would leave its field at 0.
  ParseShare(figures.loss, p.loss);  // both checked by their validators
  ParseShare(figures.confidence, p.confidence);
  p.devices = figures.devices;
  p.bytes = bytes;
  p.chunks = chunks;
  ParsePause(figures.pause, &p.pauseUs);  // checked by its validator
  // PlanPasses takes the pause in seconds: 1000 us becomes 0.001.
  p.plan = PlanPasses(p.loss, p.devices, p.confidence, chunks, p.pauseUs / 1e6);
  return p;
}

// Each datagram costs its pause plus a fixed work time; the rate is one over their sum.
double PlannedRate(std::uint32_t pauseUs) { return 1.0 / (pauseUs / 1e6 + kPlannedDatagramWorkSeconds); }

std::string PauseText(std::uint32_t pauseUs) {
  char text[32];
  // Whole seconds only: 2000000 gives "2 s", while 1500000 gives "1500 ms", 1500 gives "1.5 ms"
  // and 250 gives "250 us".
  if (pauseUs >= 1000000 && pauseUs % 1000000 == 0) std::snprintf(text, sizeof text, "%u s", pauseUs / 1000000);
  else if (pauseUs >= 1000) std::snprintf(text, sizeof text, "%g ms", pauseUs / 1000.0);
  else std::snprintf(text, sizeof text, "%u us", pauseUs);
  return text;
}

std::string Duration(double seconds, int language) {
  using clitexts::Text;
  // Negative time reads as 0, and fractions round up: 44.2 s gives 45.
  const auto s = static_cast<unsigned long long>(std::ceil(std::max(0.0, seconds)));
  if (s < 60) return clitexts::Format(language, Text::Seconds, s);
  // 125 s gives 2 minutes and 5 seconds.
  if (s < 3600) return clitexts::Format(language, Text::Minutes, s / 60, s % 60);
  // Minutes round up here: 7201 s gives 2 h and (1 + 59) / 60 = 1 min.
  return clitexts::Format(language, Text::Hours, s / 3600, (s % 3600 + 59) / 60);
}

std::string Percent(double share) {
  char text[40];
  // More digits while a share below 1 would read 100%.
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g%%", digits, share * 100.0);
    if (share >= 1.0 || std::strtod(text, nullptr) < 100.0) return text;
  }
  return "99.99%+";
}

std::string ChancePercent(double chance, double confidence, bool certain) {
  if (certain) return "100.00%";
  // Cut (not rounded) to two decimals, more while that reads less than the confidence the
  // chance meets; a chance too close to 1 for the arithmetic to tell reads "99.99%+".
  char text[40];
  for (int decimals = 2; decimals <= 12; ++decimals) {
    const double scale = std::pow(10.0, decimals);
    // The small addend keeps a chance equal to the confidence from being cut below it, never
    // up to 100.
    double cut = std::floor(chance * 100.0 * scale + 1e-7) / scale;
    // If the addend alone pushed the cut to 100, the plain floor is used instead.
    if (cut >= 100.0) cut = std::floor(chance * 100.0 * scale) / scale;
    if (cut >= 100.0) break;
    std::snprintf(text, sizeof text, "%.*f%%", decimals, cut);
    // A chance below the confidence needs only two decimals. Otherwise decimals grow until the cut
    // reaches the confidence: a chance of 0.999991 against 0.99999 reads 99.99 at two decimals,
    // then returns "99.999%" at three.
    if (chance < confidence || cut >= confidence * 100.0 - 1e-9) return text;
  }
  // After the loop, a chance at or above the confidence, or at 1, reads "99.99%+"; any other keeps
  // the last text written.
  return chance >= 1.0 || chance >= confidence ? "99.99%+" : text;
}

void PrintPlan(std::FILE* to, const std::string& prefix, const std::string& name, const PlanForFile& p, int language) {
  using clitexts::Text;
  const auto line = [&](const std::string& text) { platform::PrintText(to, "%s%s\n", prefix.c_str(), text.c_str()); };
  line(clitexts::Format(language, p.chunks == 1 ? Text::PlanFileOneChunk : Text::PlanFileChunks, name.c_str(), p.bytes,
                        p.chunks));
  line(clitexts::Format(language, p.devices == 1 ? Text::PlanAskedOneDevice : Text::PlanAskedDevices, p.devices,
                        Percent(p.loss).c_str(), Percent(p.confidence).c_str()));
  // Only a loss of exactly 0 counts as certain.
  const std::string chance = ChancePercent(p.plan.dProbability, p.confidence, p.loss == 0.0);
  line(clitexts::Format(language, p.plan.bReachable ? Text::PlanPasses : Text::PlanUnreachable, p.plan.dwPasses,
                        chance.c_str()));
  line(clitexts::Format(language, p.plan.dwPasses == 1 ? Text::PlanTimeOnePass : Text::PlanTimePasses,
                        Duration(p.plan.dSeconds, language).c_str(), p.plan.dwPasses, PlannedRate(p.pauseUs),
                        PauseText(p.pauseUs).c_str()));
}

void AddPlanMembers(JsonObject& object, const std::string& name, const PlanForFile& p) {
  // Seconds are written to 3 decimals and the rate to 1. Alongside the plan itself, the object
  // also carries pause_us and the planner's kMaxPlannedPasses.
  object.Text("file", name)
      .Whole("bytes", p.bytes)
      .Whole("chunks", p.chunks)
      .Number("loss", p.loss)
      .Whole("devices", p.devices)
      .Number("confidence", p.confidence)
      .Whole("passes", p.plan.dwPasses)
      .Bool("reachable", p.plan.bReachable)
      .Number("probability", p.plan.dProbability)
      .Number("seconds", p.plan.dSeconds, 3)
      .Number("datagrams_per_second", PlannedRate(p.pauseUs), 1)
      .Whole("pause_us", p.pauseUs)
      .Whole("max_passes", kMaxPlannedPasses);
}

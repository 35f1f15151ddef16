// upgrade-cli send: what the window's Start does, from the command line, until the number
// of passes asked for has gone out or the operator interrupts it (which is Stop).
#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/checks.h"
#include "cli/clitexts.h"
#include "cli/commands.h"
#include "cli/json.h"
#include "cli/planning.h"
#include "cli/send.h"
#include "inspect/trace.h"
#include "platform/adapter_match.h"
#include "platform/adapters.h"
#include "platform/adapterwatch.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/helptexts.h"
#include "platform/localtime.h"
#include "platform/process.h"
#include "platform/logprio.h"
#include "platform/openfile.h"
#include "platform/sendlock.h"
#include "platform/socket.h"
#include "platform/thread.h"
#include "res/texts.h"
#include "transmit/datagram.h"
#include "transmit/events.h"
#include "transmit/planner.h"
#include "transmit/reconnect.h"
#include "transmit/sender.h"
#include "transmit/state.h"
#include "transmit/transmission.h"

namespace {

using clitexts::Text;

std::atomic<std::uint32_t> g_passesWanted{0};
std::atomic<std::uint32_t> g_passesDone{0};
std::atomic<int> g_stopSignal{0};
std::atomic<bool> g_gaveUp{false};

// Ctrl-C, SIGTERM and SIGHUP are Stop.
extern "C" void OnStopSignal(int sig) {
  g_stopSignal = sig;
  StopTransmission();
}

// --passes: a whole number, or "auto".
CLI::Validator PassesValidator() {
  const CLI::Validator whole = WholeNumberFrom(0, 4294967294u);
  return CLI::Validator(
      [whole](std::string& value) -> std::string {
        if (value == "auto") return {};
        std::string copy = value;
        const std::string error = whole(copy);
        return error.empty() ? error : error + ", nor auto";
      },
      "N|auto");
}

// The time left in the pass at `rate` datagrams per second, for reading ("3 s"); "--" while
// no rate is known.
std::string TimeLeftInPass(std::uint32_t packet, std::uint32_t count, double rate, int language) {
  if (rate <= 0 || packet > count) return clitexts::Format(language, Text::NoTimeLeft);
  return Duration(static_cast<double>(count - packet) / rate, language);
}

// The share of the pass sent, in percent, as the window's bar shows it; 0 before a pass began.
unsigned PassPercent(std::uint32_t packet) {
  const std::uint32_t total = g_dwFileLength.load();
  return total == 0 ? 0 : static_cast<unsigned>(ProgressPosition(packet, total));
}

// The progress bar on a terminal: one line rewritten every 100 ms.
class ProgressLine {
 public:
  ProgressLine(bool enabled, int language) : enabled_(enabled), language_(language) {}

  // `pass`: the pass in progress as the log's lines name it ("3", "3/5").
  void Update(const std::string& pass) {
    if (!enabled_) return;
    const std::int64_t now = platform::CounterNow();
    const std::uint32_t count = g_hdrTemplate.dwPacketCount;
    const std::uint32_t packet = g_dwPacketNo.load();
    const std::uint64_t sent = g_qwDatagramsSent.load();
    double rate = 0;
    if (lastTime_ != 0 && now > lastTime_ && sent >= lastSent_)
      rate = static_cast<double>(sent - lastSent_) * static_cast<double>(platform::CounterFrequency()) /
             static_cast<double>(now - lastTime_);
    // The time left is reckoned at a steadier rate: the last second or so.
    steadyRate_ = lastTime_ == 0 ? 0 : steadyRate_ == 0 ? rate : steadyRate_ + (rate - steadyRate_) / 8;
    lastTime_ = now;
    lastSent_ = sent;
    const std::string line =
        clitexts::Format(language_, Text::ProgressLine, pass.c_str(), packet, count, PassPercent(packet), rate,
                         TimeLeftInPass(packet, count, steadyRate_, language_).c_str());
    // Spaces over what a longer line before left.
    width_ = std::max(width_, static_cast<int>(line.size()));
    platform::PrintText(stderr, "\r%-*s   ", width_, line.c_str());
    std::fflush(stderr);
    shown_ = true;
  }

  // Ends the progress line, so that a message can follow on a line of its own.
  void Finish() {
    if (shown_) platform::WriteText(stderr, "\n");
    shown_ = false;
  }

 private:
  bool enabled_;
  int language_;
  bool shown_ = false;
  std::int64_t lastTime_ = 0;
  std::uint64_t lastSent_ = 0;
  double steadyRate_ = 0;
  int width_ = 0;
};

// What a run of `send` says, on three channels: the outage lines and the summary on standard
// error always; with --json, one JSON object a line on standard output for every event; and,
// without --json when standard error is no terminal (a log), a line with its time for the
// passes at most every 10 s (with how many were complete since the last one) and a progress
// line after 10 s without any. Every line on standard error goes through Say, which gives it
// its priority where standard error is the journal (platform::LogPriorityPrefix).
class SendReport {
 public:
  SendReport(const SendOptions& o, bool json, bool logLines, bool bar)
      : o_(o),
        language_(clitexts::LanguageOf(o.lang)),
        json_(json),
        logLines_(logLines),
        bar_(bar, clitexts::LanguageOf(o.lang)) {}

  // A line of standard error as the message of the finished event: without "upgrade-cli: ".
  static std::string Message(const std::string& line) {
    const std::string prefix = "upgrade-cli: ";
    return line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : line;
  }

  void SetRun(const std::string& adapter, std::uint32_t passesWanted) {
    adapter_ = adapter;
    passesWanted_ = passesWanted;
  }
  // How the sending thread is scheduled ("realtime", "realtime-rtkit", "normal-short-slice",
  // "mmcss", "time-critical", "normal"): in the started event, and on a line of its own with -v.
  void SetScheduling(const char* mode) {
    scheduling_ = mode;
    if (o_.verbose)
      Say(platform::LogLevel::Info,
          "upgrade-cli: " + Words(Text::Scheduling, adapter_.c_str(), scheduling_.c_str()));
  }
  // The progress line, with the pass in progress as the log's lines count it.
  void UpdateBar(const CTransmissionEvents& run) { bar_.Update(PassOfWanted(PassInProgress(run))); }
  void FinishBar() { bar_.Finish(); }
  // ", 3 event line(s) not written to standard output (REASON)" when some were lost.
  std::string LinesLost() const {
    return linesLost_ == 0 ? std::string()
                           : Words(Text::LinesLost, static_cast<unsigned long long>(linesLost_),
                                   platform::OutputFailure(stdout).c_str());
  }

  // A line on standard error that ends the run before the worker started (and `detail`, a
  // line that says why, if any), and the finished event that goes with it.
  int Refuse(int status, const std::string& line, const std::string& detail = {}) {
    Say(platform::LogLevel::Error, line);
    if (!detail.empty()) Say(platform::LogLevel::Error, detail);
    Finished(status, 0, Message(line), nullptr);
    return status;
  }

  void Plan(const PlanForFile& p) {
    PrintPlan(stderr, platform::LogPriorityPrefix(platform::LogLevel::Info) + "upgrade-cli: plan: ", o_.file, p,
              language_);
    if (!json_) return;
    JsonObject object = Begin("plan");
    AddPlanMembers(object, o_.file, p);
    Emit(object);
  }

  // The run's events other than Finished (see Finished).
  void Event(const STxEvent& e, const CTransmissionEvents& run) {
    switch (e.kind) {
      case TxEventKind::Started: return Started(e);
      case TxEventKind::PassComplete: return PassComplete(e, run);
      case TxEventKind::OutageBegun: return OutageBegun(e, run);
      case TxEventKind::OutageEnded: return OutageEnded(e, run);
      case TxEventKind::FileChanged:
        if (json_) Emit(Counts(Begin("file_changed").Text("file", o_.file), e));
        return;
      case TxEventKind::Stopped: return Stopped(e);
      case TxEventKind::Finished: return;
    }
  }

  // The last event: how the run ended, with the exit status and the message on standard error;
  // the worker's result, the run's length and its counts when a run took place (`e`).
  void Finished(int status, std::int32_t result, const std::string& message, const STxEvent* e) {
    PassLine();  // the passes held back: the end is always written
    if (!json_) return;
    JsonObject object = Begin("finished");
    object.Signed("status", status);
    if (e != nullptr) object.Signed("result", result).Number("seconds", e->dSeconds, 3);
    if (!message.empty()) object.Text("message", message);
    if (e != nullptr) Counts(object, *e);
    Emit(object);
  }

  // The worker found a new reason to wait: one the operator must hear of (another device or
  // network under the chosen adapter's name, a set-up's cause) gets its line, once.
  void AdapterWait(const SAdapterWait& wait, const CTransmissionEvents& run) {
    const std::string words = AdapterWaitWords(wait);
    // A set-up's cause that the outage's own line gave already is not said again.
    if (!AdapterWaitNeedsItsOwnLine(wait) || (wait.verdict == AdapterVerdict::Usable && words == outageWords_)) return;
    outageWords_ = words;
    bar_.Finish();
    const std::string shown = WaitWords(wait, language_);
    Log(platform::LogLevel::Warning, Words(wait.verdict == AdapterVerdict::Usable ? Text::CannotSendWaiting
                                                                                  : Text::AdapterIsNotUsed,
                                           adapter_.c_str(), shown.c_str()));
    if (json_)
      Emit(Counts(Begin("adapter_refused").Text("reason", words),
                  STxEvent{TxEventKind::OutageBegun, 0, run.Passes(), run.Outages(), 0, run.Datagrams(), 0}));
    Logged(run);
  }

  // Every 10 s without another line: where the pass is, or how long the outage has lasted.
  void Tick(const CTransmissionEvents& run) {
    if (!logLines_) return;
    const std::int64_t now = platform::CounterNow();
    const double since = SecondsSince(lastLine_);
    if (since < kLogEverySeconds) return;
    if (passesHeld_ > 0 && SecondsSince(lastPassLine_) >= kLogEverySeconds) {
      if (PassLine()) Logged(run);
      return;
    }
    if (run.InOutage()) {
      Log(platform::LogLevel::Warning,
          Words(Text::OutageLasting, run.Outages(), adapter_.c_str(), run.OutageSeconds(now)));
    } else {
      const std::uint32_t count = g_hdrTemplate.dwPacketCount;
      const std::uint32_t packet = g_dwPacketNo.load();
      const double rate = static_cast<double>(run.Datagrams() - lastLineSent_) / since;
      Log(platform::LogLevel::Info,
          Words(Text::PassProgress, PassOfWanted(PassInProgress(run)).c_str(), packet, count, PassPercent(packet), rate,
                TimeLeftInPass(packet, count, rate, language_).c_str()));
    }
    Logged(run);
  }

  // The reason to wait in words for the log's lines, in the run's language (the JSON's reason
  // is AdapterWaitWords, always English): a set-up's cause stays as the system gave it.
  static std::string WaitWords(const SAdapterWait& wait, int language) {
    switch (wait.verdict) {
      case AdapterVerdict::Gone: return clitexts::Format(language, Text::WaitGone);
      case AdapterVerdict::NoAddress: return clitexts::Format(language, Text::WaitNoAddress);
      case AdapterVerdict::NoLink: return clitexts::Format(language, Text::WaitNoLink);
      case AdapterVerdict::OtherHardware: return clitexts::Format(language, Text::WaitOtherHardware, wait.cause.c_str());
      case AdapterVerdict::OtherNetwork: return clitexts::Format(language, Text::WaitOtherNetwork, wait.cause.c_str());
      case AdapterVerdict::Usable: break;
    }
    return wait.cause;
  }

 private:
  static constexpr double kLogEverySeconds = 10.0;

  template <class... Args>
  std::string Words(Text t, Args... args) const {
    return clitexts::Format(language_, t, args...);
  }
  double SecondsSince(std::int64_t then) const {
    return static_cast<double>(platform::CounterNow() - then) / static_cast<double>(platform::CounterFrequency());
  }

  void Started(const STxEvent& e) {
    lastLine_ = e.qwTicks;
    lastLineSent_ = 0;
    if (!json_) return;
    // Room for more members: a reader takes the ones it knows.
    JsonObject object = Begin("started");
    object.Text("file", o_.file)
        .Text("scheduling", scheduling_)
        .Whole("bytes", g_hdrTemplate.dwTotalLen)
        .Whole("chunks", g_hdrTemplate.dwPacketCount)
        .Whole("passes_wanted", passesWanted_)
        .Bool("planned", o_.passes == "auto")
        .Bool("force", o_.force);
    Emit(Counts(object, e));
  }

  void PassComplete(const STxEvent& e, const CTransmissionEvents& run) {
    if (json_) Emit(Counts(Begin("pass_complete").Whole("pass", e.dwPass).Number("seconds", e.dSeconds, 3), e));
    if (!logLines_) return;
    // Held back while a pass line was written less than 10 s ago; the last pass asked for is
    // written at once.
    passesHeld_ += 1;
    heldSeconds_ += e.dSeconds;
    lastPass_ = e;
    if (lastPassLine_ == 0 || SecondsSince(lastPassLine_) >= kLogEverySeconds ||
        (passesWanted_ != 0 && e.dwPass >= passesWanted_))
      if (PassLine()) Logged(run);
  }

  void OutageBegun(const STxEvent& e, const CTransmissionEvents& run) {
    bar_.Finish();
    PassLine();  // the passes before the outage, then the outage
    const SAdapterWait wait = AdapterWaitNow();
    std::string why = AdapterWaitWords(wait);
    const std::string shown = why.empty() ? Words(Text::WaitCannotSend) : WaitWords(wait, language_);
    if (why.empty()) why = "it could not send";
    outageWords_ = why;
    Log(platform::LogLevel::Warning, Words(Text::OutageBegun, e.dwOutage, adapter_.c_str(), shown.c_str()));
    if (json_) Emit(Counts(Begin("outage_begun").Whole("outage", e.dwOutage).Text("reason", why), e));
    Logged(run);
  }

  void OutageEnded(const STxEvent& e, const CTransmissionEvents& run) {
    bar_.Finish();
    Log(platform::LogLevel::Warning, Words(Text::OutageEnded, adapter_.c_str(), e.dSeconds));
    if (json_) Emit(Counts(Begin("outage_ended").Whole("outage", e.dwOutage).Number("seconds", e.dSeconds, 3), e));
    Logged(run);
  }

  void Stopped(const STxEvent& e) {
    if (!json_) return;
    JsonObject object = Begin("stopped");
    const int sig = g_stopSignal.load();
    object.Text("reason", sig != 0                ? "signal"
                          : g_gaveUp.load()       ? "gave_up"
                          : PassesReached()       ? "passes"
                                                  : "stop");
    if (sig != 0) object.Text("signal", platform::StopSignalName(sig));
    Emit(Counts(object, e));
  }

  // The line of the passes held back, if any: "pass 3/5 complete in 2.0 s, ..." for one,
  // "passes 2-59/100 complete, 58 in 10.0 s, ..." for several, with the datagrams sent by
  // the last of them. False when none was held.
  bool PassLine() {
    if (passesHeld_ == 0) return false;
    const STxEvent& e = lastPass_;
    const auto sent = static_cast<unsigned long long>(e.qwDatagrams);
    if (passesHeld_ == 1)
      Log(platform::LogLevel::Info, Words(Text::PassComplete, PassOfWanted(e.dwPass).c_str(), heldSeconds_, sent));
    else
      Log(platform::LogLevel::Info, Words(Text::PassesComplete, e.dwPass - passesHeld_ + 1,
                                          PassOfWanted(e.dwPass).c_str(), passesHeld_, heldSeconds_, sent));
    passesHeld_ = 0;
    heldSeconds_ = 0;
    lastPassLine_ = platform::CounterNow();
    return true;
  }
  // A line went to the log now: the next progress line comes 10 s later.
  void Logged(const CTransmissionEvents& run) {
    lastLine_ = platform::CounterNow();
    lastLineSent_ = run.Datagrams();
  }
  bool PassesReached() const { return passesWanted_ != 0 && g_passesDone.load() >= passesWanted_; }
  // The pass in progress, from 1 (the passes complete and one); never beyond the passes asked
  // for, which the run stops after.
  std::uint32_t PassInProgress(const CTransmissionEvents& run) const {
    const std::uint32_t pass = run.Passes() + 1;
    return passesWanted_ != 0 ? std::min(pass, passesWanted_) : pass;
  }
  // "3", or "3/5" when 5 passes were asked for.
  std::string PassOfWanted(std::uint32_t pass) const {
    return std::to_string(pass) + (passesWanted_ != 0 ? "/" + std::to_string(passesWanted_) : "");
  }
  // Every event names its adapter once it is known (a send over several adapters mixes
  // their events).
  JsonObject Begin(const char* event) const {
    JsonObject object;
    object.Text("time", platform::IsoLocalTimeNow()).Text("event", event);
    if (!adapter_.empty()) object.Text("adapter", adapter_);
    return object;
  }
  static JsonObject& Counts(JsonObject& object, const STxEvent& e) {
    return object.Whole("passes", e.dwPass).Whole("outages", e.dwOutage).Whole("datagrams", e.qwDatagrams);
  }
  static JsonObject& Counts(JsonObject&& object, const STxEvent& e) { return Counts(object, e); }
  // An event line that cannot be written is said once, when the first one fails; the run goes
  // on (the devices still need it) and its summary counts the lines lost.
  void Emit(JsonObject& object) {
    if (platform::WriteText(stdout, object.Line() + "\n")) return;
    ++linesLost_;
    platform::SayOutputFailure("upgrade-cli");
  }
  void Emit(JsonObject&& object) { Emit(object); }
  void Log(platform::LogLevel level, const std::string& text) {
    Say(level, "upgrade-cli: " + platform::IsoLocalTimeNow() + ": " + text);
  }

 public:
  // A line (or several) on standard error, with its priority where that is the journal.
  // A worker process's lines always carry their priority: its parent, whose standard error may
  // be the journal's, reads it and writes the line with its own prefix.
  static inline bool s_workerPriorities = false;
  static void Say(platform::LogLevel level, const std::string& line) {
    const std::string prefix =
        s_workerPriorities ? platform::JournalPrefix(level, true) : platform::LogPriorityPrefix(level);
    platform::WriteText(stderr, platform::PrefixLines(prefix, line + "\n"));
    std::fflush(stderr);
  }

 private:
  const SendOptions& o_;
  int language_;
  bool json_;
  bool logLines_;
  std::string adapter_;
  std::string scheduling_ = "normal";
  std::string outageWords_;  // why the current outage's line said it waits (AdapterWaitWords)
  std::uint32_t passesWanted_ = 0;
  ProgressLine bar_;
  std::int64_t lastLine_ = 0;
  std::uint64_t lastLineSent_ = 0;
  std::uint64_t linesLost_ = 0;
  // Pass lines: the passes complete since the last one, their time, the last of them.
  std::uint32_t passesHeld_ = 0;
  double heldSeconds_ = 0;
  STxEvent lastPass_{};
  std::int64_t lastPassLine_ = 0;
};

// The worker's pass hook feeds the run's events; set while a run is on.
std::atomic<CTransmissionEvents*> g_events{nullptr};

void OnPassDone(std::uint32_t) {
  if (CTransmissionEvents* events = g_events.load())
    events->NotePassDone(platform::CounterNow(), g_qwDatagramsSent.load());
  const std::uint32_t done = g_passesDone.fetch_add(1) + 1;
  const std::uint32_t wanted = g_passesWanted.load();
  if (wanted != 0 && done >= wanted) StopTransmission();
}

// The analysis's trace, on standard error when standard output carries the JSON lines; none
// from a worker process (its parent showed it once).
void TraceToStderr(const char* line, std::size_t len) { platform::WriteText(stderr, std::string(line, len)); }
void DropTrace(const char*, std::size_t) {}

// A worker process stops when its parent says so, or ends: its standard input ends.
void StopWhenInputEnds() {
  std::thread([] {
    platform::WaitForStandardInputEnd();
    StopTransmission();
  }).detach();
}

// One run of `send`: the window's Open (the analysis) and Start on the core, the worker
// watched until it ends, and how it ended as an exit status.
class SendCommand {
 public:
  explicit SendCommand(const SendOptions& o)
      : o_(o),
        language_(clitexts::LanguageOf(o.lang)),
        // A worker's lines go to its parent, which names the adapter in each: log lines always.
        report_(o, o.json, o.worker || (!o.json && !platform::IsTerminal(stderr)),
                !o.worker && platform::IsTerminal(stderr)) {}

  int Run() {
    SendReport::s_workerPriorities = o_.worker;
    if (const std::optional<int> refused = Prepare()) return *refused;
    if (const std::optional<int> refused = Start()) return *refused;
    Watch();
    return Conclude(static_cast<std::int32_t>(worker_->Join()));
  }

  // The file's checks alone, arming nothing, and the passes a run would send.
  int CheckOnly(std::uint32_t* passes) {
    if (const std::optional<int> refused = PrepareFile(false)) return *refused;
    *passes = passesWanted_;
    return 0;
  }

 private:
  std::string WindowText(texts::Message m) const {
    const char* text = texts::MessageText(m, language_);
    return text != nullptr ? text : "";
  }
  template <class... Args>
  std::string Words(Text t, Args... args) const {
    return clitexts::Format(language_, t, args...);
  }

  // Everything before the adapter is claimed: the adapter named, then the file.
  std::optional<int> Prepare() {
    std::vector<platform::AdapterInfo> all;
    if (platform::ListAdapters(all) != platform::AdapterListStatus::Ok) all.clear();
    platform::AdapterInfo entry;
    std::string error;
    const std::string word = o_.adapters.empty() ? std::string() : o_.adapters[0];
    if (!ChosenAdapterNamed(all, word, &chosen_, &entry, &error)) return report_.Refuse(2, "upgrade-cli: send: " + error);
    label_ = platform::AdapterLabel(entry, entry.name);  // never a GUID alone
    report_.SetRun(label_, 0);
    if (entry.ipv4 == "0.0.0.0")  // named as the adapter box names it, not by its system name
      SendReport::Say(platform::LogLevel::Warning,
                      "upgrade-cli: " + Words(Text::NoAddressYet,
                                              platform::AdapterLabel(entry, platform::AdapterEntryText(entry)).c_str()));
    return PrepareFile(true);
  }

  // The file's name, the analysis and Start's checks of the file (`arm`: the sender's check
  // of the file armed for this run), the pause and the passes wanted.
  std::optional<int> PrepareFile(bool arm) {
    g_nLanguage = language_;
    SetTransmissionDefaults();
    g_nPolicy = 1;  // the upgrade policy the window runs with
    if (o_.json || o_.worker) inspect::SetTraceSink(o_.worker ? DropTrace : TraceToStderr);
    if (o_.file.size() >= kFilePathSize)
      return report_.Refuse(1, "upgrade-cli: " + Words(Text::PathTooLong, static_cast<unsigned>(kFilePathSize - 1)));
    std::memset(g_szFilePath, 0, sizeof g_szFilePath);
    std::memcpy(g_szFilePath, o_.file.data(), o_.file.size());
    // What the window shows once the file is chosen (the analysis, its trace on standard
    // output), then what its Start checks.
    if (!FileOpensForReading(g_szFilePath)) {
      const platform::SystemError why = platform::LastSystemError();  // the open's, before anything else
      return report_.Refuse(1, WindowText(texts::Message::FileUnreadable), clitexts::CauseLine(o_.file, why, language_));
    }
    std::string refusal;
    if (AnalysisRefused(o_.file, language_, refusal)) {
      std::fflush(stdout);
      return report_.Refuse(1, refusal);
    }
    if (const StartRefusal r = CheckFileForStart(g_szFilePath, arm); r != StartRefusal::None)
      return report_.Refuse(1, WindowText(*RefusalMessage(r)));
    SetPause();
    return PlanPasses();
  }

  // --pause: the interval text the send loop reads; a line when it is shorter than the pace
  // the devices were built for (not from a worker process: its parent said it once).
  void SetPause() {
    std::uint32_t us = 1000;
    ParsePause(o_.pause, &us);  // checked by its validator
    std::snprintf(g_szInterval, sizeof g_szInterval, "%uus", us);
    if (us < 1000 && !o_.worker) SendReport::Say(platform::LogLevel::Warning, "upgrade-cli: " + Words(Text::PauseShort, PauseText(us).c_str()));
  }

  // --passes: the number given, or the planner's for --passes auto (nothing sent when no
  // number of passes reaches the confidence asked for).
  std::optional<int> PlanPasses() {
    if (o_.passes != "auto") {
      passesWanted_ = static_cast<std::uint32_t>(std::stoul(o_.passes));  // checked by its validator
      return std::nullopt;
    }
    const PlanForFile p = PlanFor(o_.figures, g_hdrTemplate.dwTotalLen, g_hdrTemplate.dwPacketCount);
    report_.Plan(p);
    if (p.plan.status != PlanStatus::Ok || !p.plan.bReachable)
      return report_.Refuse(1, "upgrade-cli: " + Words(Text::NoPassesReach, kMaxPlannedPasses));
    passesWanted_ = p.plan.dwPasses;
    return std::nullopt;
  }

  // The adapter claimed (one sender per adapter on this host) and the worker started.
  std::optional<int> Start() {
    platform::SendLockHolder holder;
    if (ClaimAdapter(chosen_, &holder) == StartRefusal::AdapterBusy)
      return report_.Refuse(
          1, "upgrade-cli: " + (holder.known ? Words(Text::AdapterHeld, label_.c_str(), holder.pid,
                                                     (holder.program.empty() ? "" : holder.program + ", ").c_str(),
                                                     holder.user.c_str())
                                             : Words(Text::AdapterBusy, label_.c_str())));
    report_.SetRun(label_, passesWanted_);
    if (o_.worker) StopWhenInputEnds();
    g_bForceUpgrade = o_.force ? 1 : 0;
    g_dwPacketNo = 0;
    g_dwPassCount = 0;
    g_nRunState = RUN_STARTED;
    g_passesWanted = passesWanted_;
    events_.Start(ObserveTransmission(), happened_);
    g_events = &events_;
    g_pfnPassDone = OnPassDone;
    platform::CatchStopSignals(OnStopSignal);
    if (LaunchWorker(-1, &worker_) != StartRefusal::None) {
      g_pfnPassDone = nullptr;
      g_events = nullptr;
      return report_.Refuse(1, "upgrade-cli: " + Words(Text::ThreadNotStarted));
    }
    report_.SetScheduling(platform::SchedulingModeName(worker_->Scheduling()));
    for (const STxEvent& e : happened_) report_.Event(e, events_);
    return std::nullopt;
  }

  // Every 100 ms until the worker ends: its events, a new reason to wait, the give-up time,
  // the progress line and the log's lines.
  void Watch() {
    std::uint32_t waitSaid = AdapterWaitNow().serial;
    while (TransmissionWorkersRunning() > 0) {
      happened_.clear();
      events_.Update(ObserveTransmission(), happened_);
      for (const STxEvent& e : happened_) report_.Event(e, events_);
      const SAdapterWait wait = AdapterWaitNow();
      if (wait.serial != waitSaid) {
        waitSaid = wait.serial;
        report_.AdapterWait(wait, events_);
      }
      if (!g_gaveUp.load() && o_.giveUpAfter > 0 && events_.InOutage() &&
          events_.OutageSeconds(platform::CounterNow()) >= o_.giveUpAfter) {
        g_gaveUp = true;
        StopTransmission();
      }
      if (!events_.InOutage()) report_.UpdateBar(events_);
      report_.Tick(events_);
      platform::SleepMs(100);
    }
  }

  // The worker ended with `result`: the last events, the summary, the exit status.
  int Conclude(std::int32_t result) {
    report_.FinishBar();
    platform::ReleaseStopSignals();
    g_pfnPassDone = nullptr;
    happened_.clear();
    events_.Finish(ObserveTransmission(), result, happened_);
    g_events = nullptr;
    const std::string last = EndingLine(result);
    // Event lines lost on the way: status 1, in the finished event too should it get through.
    const int status = last.empty() && report_.LinesLost().empty() ? 0 : 1;
    for (const STxEvent& e : happened_) {
      if (e.kind == TxEventKind::Finished) report_.Finished(status, result, SendReport::Message(last), &e);
      else report_.Event(e, events_);
    }
    SendReport::Say(platform::LogLevel::Info,
                    "upgrade-cli: " + platform::IsoLocalTimeNow() + ": " +
                        Words(Text::Summary, g_passesDone.load(), events_.Outages(), report_.LinesLost().c_str()));
    if (!last.empty()) SendReport::Say(platform::LogLevel::Error, last);
    return status;
  }

  // The line that says why the run did not end as asked; none when it did (status 0).
  std::string EndingLine(std::int32_t result) const {
    if (const std::optional<texts::Message> m = ResultMessage(result))
      return m == texts::Message::FileChanged ? "upgrade-cli: " + o_.file + ": " + WindowText(*m) : WindowText(*m);
    if (g_gaveUp.load()) return "upgrade-cli: " + Words(Text::GaveUp, o_.giveUpAfter, label_.c_str());
    if (result != TX_OK) {
      // Stopped while the worker had no socket: its last set-up failed, or a datagram could
      // not be sent and no new socket followed. Nothing was being sent when it ended.
      const std::string why = SendReport::WaitWords(AdapterWaitNow(), language_);
      return "upgrade-cli: " + Words(Text::StoppedWhileUnusable, label_.c_str(),
                                     (why.empty() ? Words(Text::ResultCode, static_cast<int>(result)) : why).c_str());
    }
    if (passesWanted_ != 0 && g_passesDone.load() < passesWanted_)
      return "upgrade-cli: " + Words(Text::StoppedBeforePasses, passesWanted_);
    return {};
  }

  const SendOptions& o_;
  int language_;
  SendReport report_;
  SChosenAdapter chosen_;
  std::string label_;  // how messages name the chosen adapter
  std::uint32_t passesWanted_ = 0;
  CTransmissionEvents events_{platform::CounterFrequency()};
  std::vector<STxEvent> happened_;
  std::unique_ptr<platform::WorkerThread> worker_;
};

// send's description in --help.
std::string SendDescription() {
  return std::string("Send FILE as the window's Start does: a carousel of 1060-byte datagrams to\n"
                     "224.0.0.119:13456 from the chosen adapter, 1 ms apart, pass after pass, until\n"
                     "--passes complete passes have gone out or ") +
         platform::HelpStopKeys() +
         " stops it, each with the summary. The file is\n"
         "analysed first, as the window does when it is chosen (the trace goes to standard\n"
         "output, to standard error with --json), and refused with the window's messages\n"
         "when the window would not send it. On a terminal a progress line shows the pass;\n"
         "otherwise (a log) a line with its time comes at every pass end and every 10 s.\n"
         "Exit status 0 when it stopped as asked, 1 when it could not send, was stopped\n"
         "before the passes asked for were complete or its output could not be written\n"
         "(sending goes on, said once), 2 for a usage error.";
}

// send's options into `o`; the handles of the planner's options.
PlanOptionHandles AddSendOptions(CLI::App* cmd, SendOptions& o) {
  cmd->add_option("--adapter", o.adapters,
                  std::string("Adapter to send from: ") + platform::HelpInterfaceName() +
                      ", its INDEX or ENTRY\nin `upgrade-cli adapters`, its IPv4 address, or the beginning of its "
                      "description\nwhen only one adapter fits (default: the one adapter that has an IPv4 address).\n"
                      "Only this adapter ever sends: while it is gone, without address or without link,\n"
                      "the command waits for it and says so. Given more than once, the file is sent on\n"
                      "every adapter named at once, each with its own pace, passes and outages (a worker\n"
                      "process each); every line and event names its adapter")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  cmd->add_flag("--worker", o.worker)->group("");  // one adapter's process of a send over several
  cmd->add_option("--pause", o.pause,
                  "The pause after each datagram: a number and its unit, us, ms or s, from 100us\n"
                  "to 1s (default 1ms, the pace the devices are built for). A longer pause suits a\n"
                  "slow link (a wireless bridge); below 1ms devices may drop datagrams")
      ->check(PauseValidator());
  cmd->add_option("--passes", o.passes,
                  "Stop after N complete passes (default 0: until interrupted); auto: the number\n"
                  "`upgrade-cli plan` gives for --loss, --devices and --confidence (the plan is\n"
                  "shown on standard error; nothing is sent when no number of passes reaches it)")
      ->check(PassesValidator());
  const PlanOptionHandles planned = AddPlanOptions(cmd, o.figures);
  cmd->add_option("--give-up-after", o.giveUpAfter,
                  "Stop when no datagram could be sent for this many seconds on end (default 0:\n"
                  "wait for the adapter as long as it takes)")
      ->check(SecondsUpTo(31536000));
  cmd->add_flag("--json", o.json,
                "Write the run's events on standard output, one JSON object a line: plan, started,\n"
                "pass_complete, outage_begun, outage_ended, file_changed, stopped, finished");
  cmd->add_flag("--force", o.force, "Set the force-upgrade flag in every datagram");
  cmd->add_flag("-v,--verbose", o.verbose,
                std::string("Say which adapter sends and how the sending thread is scheduled: ") +
                    platform::HelpSchedulingModes());
  cmd->add_option("--lang", o.lang, "Language of the messages and lines: en (default) or zh")
      ->check(CLI::IsMember({"en", "zh"}));
  cmd->add_option("FILE", o.file, "The upgrade file")->required();
  return planned;
}

}  // namespace

int CheckFileLikeSend(const SendOptions& o, std::uint32_t* passes) { return SendCommand(o).CheckOnly(passes); }

void AddSendCommand(CLI::App& app, int& status) {
  auto opts = std::make_shared<SendOptions>();
  CLI::App* cmd = app.add_subcommand("send", SendDescription());
  const PlanOptionHandles planned = AddSendOptions(cmd, *opts);
  cmd->callback([opts, planned, &status] {
    if (opts->passes != "auto" && planned.loss->count() + planned.devices->count() + planned.confidence->count() > 0) {
      platform::PrintText(stderr, "upgrade-cli: %s\n",
                          clitexts::Format(clitexts::LanguageOf(opts->lang), Text::PlanOptionsAlone).c_str());
      status = 2;
      return;
    }
    opts->figures.pause = opts->pause;  // --passes auto plans at the pause sent
    status = opts->adapters.size() > 1 ? SendOnSeveralAdapters(*opts) : SendCommand(*opts).Run();
  });
}

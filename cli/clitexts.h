// The command line's own texts in their two language forms, in one table keyed by an enum (the
// window's texts are in res/texts.*). Each form is a printf format; both forms of a text take
// the same conversions in the same order, so that a caller's arguments fit either. The words
// of the JSON events and their members are not here: they stay English for the programs that
// read them.
#pragma once

#include <cstddef>
#include <string>

#include "platform/error.h"

namespace clitexts {

enum class Text {
  // send: the progress line on a terminal, and the log's lines.
  ProgressLine,      // pass, datagram, datagrams per pass, percent, rate, time left
  PassProgress,      // the 10 s line: pass, datagram, datagrams per pass, percent, rate, time left
  OutageLasting,     // the 10 s line in an outage: outage, adapter, seconds
  PassComplete,      // one pass: pass, seconds, datagrams sent
  PassesComplete,    // several: first pass, last pass, how many, seconds, datagrams sent
  OutageBegun,       // outage, adapter, why
  OutageEnded,       // adapter, seconds
  CannotSendWaiting,   // a set-up's cause: adapter, cause
  AdapterIsNotUsed,    // another device or network: adapter, what it is now
  Scheduling,          // -v: adapter, scheduling mode
  Summary,             // time, passes, outages, lines lost (or "")
  LinesLost,           // event lines lost, reason
  GaveUp,              // seconds, adapter
  StoppedWhileUnusable,  // adapter, why
  ResultCode,            // why, when nothing else is known: the worker's result
  StoppedBeforePasses,   // passes asked for
  PauseShort,            // the pause
  PathTooLong,           // bytes
  NoPassesReach,         // most passes planned
  AdapterHeld,           // adapter, process id, "program, " or "", user
  AdapterBusy,           // adapter
  ThreadNotStarted,
  NoAddressYet,          // adapter
  PlanOptionsAlone,      // --loss, --devices, --confidence without --passes auto
  // Why the adapter cannot be used now (the log's words; the JSON's stay English).
  WaitGone,
  WaitNoAddress,
  WaitNoLink,
  WaitOtherHardware,  // what it is now
  WaitOtherNetwork,   // what it is now
  WaitCannotSend,
  // send over several adapters.
  WorkerNotStarted,   // adapter, reason
  AllReached,         // time, adapters
  NotAllReached,      // time, the adapters that did not
  FailedAdapter,      // adapter, status
  // The cause of a failed open.
  CauseNotFound,
  CausePermissionDenied,
  CauseNotRegular,
  // plan.
  PlanFileOneChunk,    // name, bytes, chunks
  PlanFileChunks,      // name, bytes, chunks
  PlanAskedOneDevice,  // devices, loss, confidence
  PlanAskedDevices,    // devices, loss, confidence
  PlanPasses,          // passes, chance
  PlanUnreachable,     // passes, chance
  PlanTimeOnePass,     // time, passes, rate, pause
  PlanTimePasses,      // time, passes, rate, pause
  PlanCannotOpen,      // name
  PlanTooLong,         // name
  PlanEmpty,           // name
  PlanNone,
  // Lengths of time.
  Seconds,        // seconds
  Minutes,        // minutes, seconds
  Hours,          // hours, minutes
  NoTimeLeft,     // while no rate is known
};
inline constexpr std::size_t kTextCount = static_cast<std::size_t>(Text::NoTimeLeft) + 1;

// The language code of --lang's word: 1 for "zh", 0 (English) for any other.
int LanguageOf(const std::string& lang);

// The form of a text for a language code (0 English, 1 Chinese); nullptr for any other code.
const char* Form(Text t, int language);

// The text formatted for a language (English for a code without forms).
std::string Format(int language, Text t, ...);

// The cause of a failed open in words: "no such file", "permission denied", "not a regular
// file", else the system's own text (or platform::CauseName's words).
std::string CauseWords(const platform::SystemError& error, int language);

// "upgrade-cli: FILE: no such file": the line after a refusal of a file that cannot be opened.
std::string CauseLine(const std::string& path, const platform::SystemError& error, int language);

// Opens the file by its UTF-8 name as the sender does (platform::OpenFileForReading) and closes
// it: true when it opens; else false, with why in *error, read right after the failed open.
bool OpensForReading(const std::string& path, platform::SystemError* error);

}  // namespace clitexts

// One Start, one Stop and one reading of the worker's result, for both front ends. The window's
// OnStart, OnStop and OnTimer and the command line's send call these and keep only what they
// show (boxes and fields; lines, events and exit statuses), so a rule of the transmission is
// written once.
//
// Start, in order: end a worker that still runs (EndEarlierWorker); check the file
// (CheckFileForStart: it opens, fits the policy, is measured and its stamp armed); take the
// chosen adapter's sending mark (ClaimAdapter); start the worker with the adapter and the mark
// (LaunchWorker). Each step answers why it refused, if it did.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/sendlock.h"
#include "platform/thread.h"
#include "res/texts.h"
#include "transmit/reconnect.h"

// Why a Start sends nothing.
enum class StartRefusal {
  None,
  FileUnreadable,  // the file does not open as a regular file
  PolicyMismatch,  // the file does not fit the upgrade policy, or cannot be measured
  AdapterBusy,     // another sender holds the adapter's mark
  NoThread,        // no worker thread could be made
};

// The message a refusal shows (none for NoThread, whose Start only leaves the window idle).
std::optional<texts::Message> RefusalMessage(StartRefusal refusal);

// How long Start waits for an earlier worker that still runs, which it asks to stop, to end
// before it goes on.
inline constexpr unsigned kEarlierWorkerWaitMs = 2000;

// Stop as the window's button and the command line's interruption give it: the stop state
// first (see TransmissionThreadProc), then the keep-sending flag, then the wake of a worker
// that waits for its adapter. Safe in a signal handler.
void StopTransmission();

// Ends a worker that still runs before anything of a new transmission is touched: it is asked
// to stop and given the time it needs to see that (one datagram or one set-up attempt), and no
// more than kEarlierWorkerWaitMs, measured on the counter. Answers whether the keep-sending
// flag was set (the press that finds it set is the press that clears it).
bool EndEarlierWorker();

// Workers started by LaunchWorker that have not yet returned.
int TransmissionWorkersRunning();

// The procedure LaunchWorker runs on a new worker; TransmissionThreadProc by default (tests
// put a recorder here).
extern std::atomic<platform::ThreadProc> g_pfnTransmissionProc;

// Whether the file opens for reading as a regular file (a folder does not), closed at once.
bool FileOpensForReading(const char* path);

// Start's checks of the file at `path` (g_szFilePath for Start), in Start's order: it opens; it fits the policy the dialog
// runs with (g_nPolicy is g_nFilePolicy, which the analysis of the chosen file set); it is
// measured (MeasureBinFile: the header template's length and count). With `arm`, the
// measured file's stamp becomes the one the send loop compares the file with; without, the
// sender's state is left as it was (a check that sends nothing, as `inspect` makes).
StartRefusal CheckFileForStart(const char* path, bool arm);

// Takes the chosen adapter's sending mark and hands it, with the adapter, to the next worker
// that starts. AdapterBusy (the holder in *holder, when given, where the system tells) or None.
// An adapter without a name is handed over without a mark: that worker never sends.
StartRefusal ClaimAdapter(const SChosenAdapter& chosen, platform::SendLockHolder* holder = nullptr);

// Starts the worker on g_pfnTransmissionProc with `param` (the adapter box's index, or -1),
// counted while it runs. NoThread (the claimed adapter and mark are let go) or None with the
// thread in *out.
StartRefusal LaunchWorker(std::intptr_t param, std::unique_ptr<platform::WorkerThread>* out);

// What a worker's result tells the operator: the message it shows (the window's box, the
// command line's last line), none for a result that is not fatal. TX_ERR_CHANGED leaves Start
// off until a file is chosen again.
std::optional<texts::Message> ResultMessage(std::int32_t result);

// The share of the pass sent as the progress bar shows it: 100 for a file of at most one
// datagram, else the share of the file up to the current datagram, truncated, in 64 bits, and
// within 0 to 100.
int ProgressPosition(std::uint32_t dwPacketNo, std::uint32_t dwFileLength);

#include "transmit/transmission.h"

#include <cstdio>

#include "platform/adapterwatch.h"
#include "platform/clock.h"
#include "platform/filestamp.h"
#include "platform/openfile.h"
#include "transmit/datagram.h"
#include "transmit/sender.h"
#include "transmit/state.h"

std::atomic<platform::ThreadProc> g_pfnTransmissionProc{&TransmissionThreadProc};

namespace {

std::atomic<int> g_nWorkersRunning{0};

// The worker's procedure, counted while it runs. The count is taken up before the thread
// exists, so that a worker is counted from the moment it is asked for.
std::uint32_t CountedTransmissionProc(std::intptr_t param) {
  const std::uint32_t dwResult = g_pfnTransmissionProc.load()(param);
  g_nWorkersRunning.fetch_sub(1);
  return dwResult;
}

}  // namespace

std::optional<texts::Message> RefusalMessage(StartRefusal refusal) {
  switch (refusal) {
    case StartRefusal::FileUnreadable: return texts::Message::FileUnreadable;
    case StartRefusal::PolicyMismatch: return texts::Message::PolicyMismatch;
    case StartRefusal::AdapterBusy: return texts::Message::AdapterBusy;
    case StartRefusal::None:
    case StartRefusal::NoThread: break;
  }
  return std::nullopt;
}

void StopTransmission() {
  g_nRunState = RUN_STOPPED;
  g_bSending = 0;
  platform::WakeAdapterWaits();
}

bool EndEarlierWorker() {
  if (g_nWorkersRunning.load() == 0) return false;
  // As Stop: the stop state before the flag, so that a worker that sets the flag after its
  // set-up still sees the stop.
  g_nRunState = RUN_STOPPED;
  const bool bWasSending = g_bSending.exchange(0) == 1;
  platform::WakeAdapterWaits();
  const std::int64_t qwDeadline =
      platform::CounterNow() + platform::CounterFrequency() * kEarlierWorkerWaitMs / 1000;
  while (g_nWorkersRunning.load() > 0 && platform::CounterNow() < qwDeadline) platform::SleepMs(1);
  return bWasSending;
}

int TransmissionWorkersRunning() { return g_nWorkersRunning.load(); }

bool FileOpensForReading(const char* path) {
  std::FILE* file = platform::OpenFileForReading(path);
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

StartRefusal CheckFileForStart(const char* path, bool arm) {
  if (!FileOpensForReading(path)) return StartRefusal::FileUnreadable;
  // The file is measured only when it fits the policy.
  platform::FileStamp stamp;
  bool stamped = false;
  if (g_nPolicy != g_nFilePolicy || MeasureFileForSending(path, &stamp, &stamped) != 0)
    return StartRefusal::PolicyMismatch;
  if (arm) {
    // What the send loop compares the file with, so that it never sends another file's bytes
    // under the length and CRC of this one.
    if (stamped) SetCheckedFileStamp(stamp);
    else ClearCheckedFileStamp();
  }
  return StartRefusal::None;
}

StartRefusal ClaimAdapter(const SChosenAdapter& chosen, platform::SendLockHolder* holder) {
  std::unique_ptr<platform::AdapterSendLock> lock;
  if (!chosen.strName.empty() &&
      platform::TryLockAdapterForSending(chosen.strName, &lock, holder) == platform::SendLockStatus::Busy)
    return StartRefusal::AdapterBusy;
  SetChosenAdapter(chosen);
  SetSendLock(std::move(lock));
  return StartRefusal::None;
}

StartRefusal LaunchWorker(std::intptr_t param, std::unique_ptr<platform::WorkerThread>* out) {
  g_nWorkersRunning.fetch_add(1);
  *out = platform::StartWorkerThread(&CountedTransmissionProc, param, platform::ThreadPriority::Normal);
  if (*out) return StartRefusal::None;
  // No thread could be made: nothing is sent, and nothing is left for a later worker.
  g_nWorkersRunning.fetch_sub(1);
  TakeChosenAdapter(static_cast<std::int32_t>(param));
  TakeSendLock();
  return StartRefusal::NoThread;
}

std::optional<texts::Message> ResultMessage(std::int32_t result) {
  switch (result) {
    case TX_ERR_OPEN: return texts::Message::OpenFailed;
    case TX_ERR_CRC: return texts::Message::CrcError;
    case TX_ERR_CHANGED: return texts::Message::FileChanged;
    default: return std::nullopt;
  }
}

int ProgressPosition(std::uint32_t dwPacketNo, std::uint32_t dwFileLength) {
  if (dwFileLength <= kChunkSize) return 100;
  const std::uint64_t qwPos = static_cast<std::uint64_t>(dwPacketNo) * kChunkSize * 100u / dwFileLength;
  return qwPos > 100u ? 100 : static_cast<int>(qwPos);
}

// CreateThread behind platform/thread.h, with the scheduling Windows gives the sending worker
// without administrator rights: the multimedia class scheduler (MMCSS), else the highest
// priority of the process's class.
#include "platform/thread.h"

#include <windows.h>


namespace platform {
namespace {

// avrt.dll's two functions, taken at run time: the library is missing on some server
// installations, and the program must start there too.
using AvSetFn = HANDLE(WINAPI*)(LPCWSTR task, LPDWORD taskIndex);
using AvRevertFn = BOOL(WINAPI*)(HANDLE avrtHandle);

// The calling thread's MMCSS registration, undone by Leave.
class MmcssTask {
 public:
  // Registers the calling thread as "Pro Audio": MMCSS raises it into the real-time priority
  // range while it runs, and keeps its own share of every core for the other threads
  // (SystemResponsiveness, 20% by default), so the thread cannot starve the machine.
  bool Enter() {
    library_ = LoadLibraryW(L"avrt.dll");
    if (library_ == nullptr) return false;
    const auto set = reinterpret_cast<AvSetFn>(reinterpret_cast<void*>(GetProcAddress(library_, "AvSetMmThreadCharacteristicsW")));
    revert_ = reinterpret_cast<AvRevertFn>(reinterpret_cast<void*>(GetProcAddress(library_, "AvRevertMmThreadCharacteristics")));
    DWORD taskIndex = 0;
    if (set != nullptr && revert_ != nullptr) handle_ = set(L"Pro Audio", &taskIndex);
    if (handle_ != nullptr) return true;
    Leave();
    return false;
  }
  void Leave() {
    if (handle_ != nullptr) revert_(handle_);
    handle_ = nullptr;
    if (library_ != nullptr) FreeLibrary(library_);
    library_ = nullptr;
  }

 private:
  HMODULE library_ = nullptr;
  AvRevertFn revert_ = nullptr;
  HANDLE handle_ = nullptr;
};

struct Start {
  ThreadProc proc;
  std::intptr_t param;
  ThreadPriority priority;
  HANDLE ready;          // set once the thread's scheduling is settled; the starter waits for it
  SchedulingMode* mode;  // the starter's, written before ready is set
};

// The sending worker's scheduling, on the thread itself (MMCSS registers the calling thread).
SchedulingMode EnterWorkerScheduling(MmcssTask& mmcss) {
  if (mmcss.Enter()) return SchedulingMode::Mmcss;
  // THREAD_PRIORITY_TIME_CRITICAL: 15 in a normal-class process, above every thread of
  // normal or high priority, below the real-time range; read back before it is reported.
  if (SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) &&
      GetThreadPriority(GetCurrentThread()) == THREAD_PRIORITY_TIME_CRITICAL)
    return SchedulingMode::TimeCritical;
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
  return SchedulingMode::Normal;
}

DWORD WINAPI Trampoline(LPVOID p) {
  Start s = *static_cast<Start*>(p);
  delete static_cast<Start*>(p);
  MmcssTask mmcss;
  if (s.priority == ThreadPriority::Normal) *s.mode = EnterWorkerScheduling(mmcss);
  else SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
  SetEvent(s.ready);
  const std::uint32_t code = s.proc(s.param);
  mmcss.Leave();
  return code;
}

class Win32WorkerThread final : public WorkerThread {
 public:
  Win32WorkerThread(HANDLE h, SchedulingMode mode) : handle_(h), mode_(mode) {}
  // Windows has no watchdog that takes MMCSS or a priority back: the mode stays.
  SchedulingMode Scheduling() const override { return mode_; }
  ~Win32WorkerThread() override { CloseHandle(handle_); }

  std::uint32_t Join() override {
    WaitForSingleObject(handle_, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(handle_, &code);
    return code;
  }

 private:
  HANDLE handle_;
  SchedulingMode mode_;
};

}  // namespace

std::unique_ptr<WorkerThread> StartWorkerThread(ThreadProc proc, std::intptr_t param, ThreadPriority priority) {
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (ready == nullptr) return nullptr;
  SchedulingMode mode = SchedulingMode::Normal;
  auto* start = new Start{proc, param, priority, ready, &mode};
  HANDLE h = CreateThread(nullptr, 0, Trampoline, start, 0, nullptr);
  if (h == nullptr) {
    delete start;
    CloseHandle(ready);
    return nullptr;
  }
  // The scheduling is known when this returns.
  WaitForSingleObject(ready, INFINITE);
  CloseHandle(ready);
  return std::make_unique<Win32WorkerThread>(h, mode);
}

}  // namespace platform

// The sending worker's scheduling on Windows: with the multimedia class scheduler's library
// (avrt.dll) the worker is registered with MMCSS and says "mmcss"; without it (the library
// switched off for the test's process: WINEDLLOVERRIDES=avrt=d) it runs at
// THREAD_PRIORITY_TIME_CRITICAL and says "time-critical"; the Lowest worker stays at
// THREAD_PRIORITY_LOWEST. The test is told which library state it runs in
// (UPGRADE_EXPECT_MODE), and checks both what the thread reports and what the thread is.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/thread.h"

namespace {

struct Seen {
  int priority = -1000;  // GetThreadPriority inside the thread
  bool avrtLoaded = false;
};

std::uint32_t Look(std::intptr_t p) {
  auto* seen = reinterpret_cast<Seen*>(p);
  seen->priority = GetThreadPriority(GetCurrentThread());
  seen->avrtLoaded = GetModuleHandleW(L"avrt.dll") != nullptr;
  return 42;
}

std::string Expected() {
  const char* e = std::getenv("UPGRADE_EXPECT_MODE");
  return e != nullptr ? e : "";
}

TEST(Win32WorkerScheduling, TheWorkerGetsWhatTheSystemGives) {
  const std::string expected = Expected();
  ASSERT_TRUE(expected == "mmcss" || expected == "time-critical") << "UPGRADE_EXPECT_MODE=" << expected;
  Seen seen;
  auto t = platform::StartWorkerThread(&Look, reinterpret_cast<std::intptr_t>(&seen), platform::ThreadPriority::Normal);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(platform::SchedulingModeName(t->Scheduling()), expected.c_str());
  EXPECT_EQ(t->Join(), 42u);
  if (expected == "time-critical") {
    EXPECT_EQ(seen.priority, THREAD_PRIORITY_TIME_CRITICAL);
    EXPECT_FALSE(seen.avrtLoaded);
  } else {
    // Registered: the library stays loaded while the worker runs, and is let go at its end.
    EXPECT_TRUE(seen.avrtLoaded);
  }
  EXPECT_EQ(GetModuleHandleW(L"avrt.dll"), nullptr) << "avrt.dll was not let go";
}

TEST(Win32WorkerScheduling, TheLowestWorkerStaysLowAndNormal) {
  Seen seen;
  auto t = platform::StartWorkerThread(&Look, reinterpret_cast<std::intptr_t>(&seen), platform::ThreadPriority::Lowest);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Scheduling(), platform::SchedulingMode::Normal);
  EXPECT_EQ(t->Join(), 42u);
  EXPECT_EQ(seen.priority, THREAD_PRIORITY_LOWEST);
  EXPECT_FALSE(seen.avrtLoaded);
}

}  // namespace

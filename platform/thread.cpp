/*
 * Turns a SchedulingMode into the lowercase text the command line prints for it.
 */
#include "platform/thread.h"

namespace platform {

const char* SchedulingModeName(SchedulingMode mode) {
  switch (mode) {
    case SchedulingMode::Realtime:
      return "realtime";
    case SchedulingMode::RealtimeKit:
      return "realtime-rtkit";
    case SchedulingMode::NormalShortSlice:
      return "normal-short-slice";
    case SchedulingMode::Mmcss:
      return "mmcss";
    case SchedulingMode::TimeCritical:
      return "time-critical";
    // Normal leaves the switch for the final return, which also answers any value outside the
    // enumeration, so the result is never null.
    case SchedulingMode::Normal:
      break;
  }
  return "normal";
}

}  // namespace platform

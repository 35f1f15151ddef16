#include "transmit/pacing.h"

#include <algorithm>

#include "platform/clock.h"

namespace pacing {
namespace {

class PlatformClock final : public Clock {
 public:
  std::int64_t Frequency() override { return platform::CounterFrequency(); }
  std::int64_t Now() override { return platform::CounterNow(); }
  void SleepUntil(std::int64_t deadline) override { platform::SleepUntilCounter(deadline); }
};

}  // namespace

Clock& SystemClock() {
  static PlatformClock clock;
  return clock;
}

Pacer::Pacer(Clock& clock)
    : clock_(clock),
      freq_(clock.Frequency()),
      minSpin_(kMinSpinMicroseconds * freq_ / 1000000),
      maxSpin_(kMaxSpinMicroseconds * freq_ / 1000000),
      guard_(kGuardMicroseconds * freq_ / 1000000),
      spin_(kStartSpinMicroseconds * freq_ / 1000000) {}

void Pacer::Record(std::int64_t lateTicks) {
  late_[next_] = lateTicks;
  next_ = (next_ + 1) % kWindow;
  if (count_ < kWindow) ++count_;
  // The kRank-th smallest of what the window holds (64 values: cheap beside a 1 ms pause).
  std::array<std::int64_t, kWindow> sorted = late_;
  const std::size_t rank = (count_ - 1) * kRank / (kWindow - 1);
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank),
                   sorted.begin() + static_cast<std::ptrdiff_t>(count_));
  std::int64_t spin = sorted[rank] + guard_;
  if (count_ < kWarmUp) spin = std::max(spin, kStartSpinMicroseconds * freq_ / 1000000);
  spin_ = std::clamp(spin, minSpin_, maxSpin_);
}

void Pacer::Wait(std::uint32_t ms) { WaitFor(ms, 1000); }

void Pacer::WaitMicroseconds(std::uint32_t us) { WaitFor(us, 1000000); }

void Pacer::WaitFor(std::int64_t amount, std::int64_t perSecond) {
  if (amount <= 0) return;
  const std::int64_t start = clock_.Now();
  // The first counter value at which (counter - start) * perSecond / freq reaches amount.
  const std::int64_t deadline = start + (amount * freq_ + perSecond - 1) / perSecond;
  // Sleep while more is left than the sleep is usually late; a sleep that returned early
  // (or was cut short) is followed by another while that still holds.
  // A pause shorter than twice the spin still sleeps its first half: the sleep gives the
  // processor to others (several senders on fewer cores) and teaches the spin its lateness.
  const std::int64_t spin = std::min(spin_, (deadline - start) / 2);
  for (;;) {
    const std::int64_t wakeAt = deadline - spin;
    if (clock_.Now() >= wakeAt) break;
    clock_.SleepUntil(wakeAt);
    const std::int64_t late = clock_.Now() - wakeAt;
    if (late >= 0) Record(late);
  }
  // The rest is spun; it is at most the spin bound, unless the sleep itself was late.
  while ((clock_.Now() - start) * perSecond / freq_ < amount) {
  }
}

}  // namespace pacing

namespace {
pacing::Pacer& ThreadPacer() {
  thread_local pacing::Pacer pacer(pacing::SystemClock());
  return pacer;
}
}  // namespace

void WaitMilliseconds(std::uint32_t ms) { ThreadPacer().Wait(ms); }

void WaitMicroseconds(std::uint32_t us) { ThreadPacer().WaitMicroseconds(us); }

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace platform::scheduler {

// Timers on the app's main thread over a continuous clock: one that keeps counting while the
// machine sleeps, so a 30-second wait begun before a suspend is due right after the resume.
// Callbacks run on the main thread, never inside the call that schedules them.
class Scheduler {
 public:
  using Duration = std::chrono::nanoseconds;
  // Time on the continuous clock (CLOCK_BOOTTIME for the real one).
  using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;
  using TimerId = std::uint64_t;

  virtual ~Scheduler() = default;

  virtual TimePoint Now() const = 0;
  // Runs `callback` once, `delay` from now. Returns an id that Cancel takes (never 0).
  virtual TimerId After(Duration delay, std::function<void()> callback) = 0;
  // Forgets a timer that has not fired; unknown or fired ids are ignored.
  virtual void Cancel(TimerId id) = 0;
};

}  // namespace platform::scheduler

#pragma once

#include <chrono>
#include <memory>

namespace base {

// The time that waits, time-outs, retry pauses and intervals read. Production code uses the
// real clock; tests pass a faster one so that a 30-second wait takes milliseconds, while every
// wait still blocks on ordinary condition variables.
class Clock {
 public:
  using Duration = std::chrono::nanoseconds;
  using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;
  using RealTimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;

  virtual TimePoint Now() const = 0;
  // The moment of the real steady clock at which this clock will read `t`: what a
  // condition-variable wait for `t` waits until.
  virtual RealTimePoint RealDeadline(TimePoint t) const = 0;

  // The process's real steady clock.
  static std::shared_ptr<const Clock> Real();
};

// A clock that runs `factor` times faster than real time (1000: a second passes in a
// millisecond). Starts at the real clock's reading.
class ScaledClock final : public Clock {
 public:
  explicit ScaledClock(double factor);

  TimePoint Now() const override;
  RealTimePoint RealDeadline(TimePoint t) const override;

 private:
  double factor_;
  RealTimePoint real_start_;
};

}  // namespace base

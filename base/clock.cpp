#include "base/clock.h"

#include <cmath>

namespace base {

namespace {

class RealClock final : public Clock {
 public:
  TimePoint Now() const override {
    return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
  }
  RealTimePoint RealDeadline(TimePoint t) const override {
    return std::chrono::time_point_cast<RealTimePoint::duration>(t);
  }
};

}  // namespace

std::shared_ptr<const Clock> Clock::Real() {
  static const std::shared_ptr<const Clock> clock = std::make_shared<RealClock>();
  return clock;
}

ScaledClock::ScaledClock(double factor)
    : factor_(factor > 0 && std::isfinite(factor) ? factor : 1.0),
      real_start_(std::chrono::steady_clock::now()) {}

Clock::TimePoint ScaledClock::Now() const {
  const auto real = std::chrono::steady_clock::now() - real_start_;
  const auto scaled = std::chrono::duration<double, std::nano>(real) * factor_;
  return TimePoint(std::chrono::duration_cast<Duration>(real_start_.time_since_epoch()) +
                   std::chrono::duration_cast<Duration>(scaled));
}

Clock::RealTimePoint ScaledClock::RealDeadline(TimePoint t) const {
  const auto virtual_elapsed = std::chrono::duration<double, std::nano>(
      t.time_since_epoch() - real_start_.time_since_epoch());
  const double real_ns = virtual_elapsed.count() / factor_;
  // Far deadlines stay far without overflowing.
  constexpr double kLimit = 1e18;
  const double clamped = real_ns > kLimit ? kLimit : (real_ns < -kLimit ? -kLimit : real_ns);
  return real_start_ + std::chrono::duration_cast<RealTimePoint::duration>(
                           std::chrono::duration<double, std::nano>(clamped));
}

}  // namespace base

#pragma once

#include <map>
#include <utility>

#include "platform/scheduler/scheduler.h"

namespace platform::scheduler {

// A scheduler whose clock moves only when a test advances it: `Advance` runs every timer that
// falls due, in order of due time (then of scheduling), on the calling thread, including timers
// scheduled by those callbacks within the advanced span. Single-threaded.
class VirtualScheduler final : public Scheduler {
 public:
  TimePoint Now() const override { return now_; }
  TimerId After(Duration delay, std::function<void()> callback) override;
  void Cancel(TimerId id) override;

  // A negative span counts as none.
  void Advance(Duration by);
  // Timers not yet fired.
  std::size_t pending() const { return timers_.size(); }

 private:
  TimePoint now_{};
  TimerId next_id_ = 1;
  std::map<std::pair<TimePoint, TimerId>, std::function<void()>> timers_;
};

}  // namespace platform::scheduler

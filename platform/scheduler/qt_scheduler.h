#pragma once

#include <map>
#include <memory>
#include <utility>

#include "platform/scheduler/scheduler.h"

class QSocketNotifier;

namespace platform::scheduler {

// The real scheduler: one timerfd on CLOCK_BOOTTIME, armed for the earliest timer and watched by
// the Qt event loop of the thread that creates it (the main thread).
class QtScheduler final : public Scheduler {
 public:
  QtScheduler();
  ~QtScheduler() override;

  TimePoint Now() const override;
  TimerId After(Duration delay, std::function<void()> callback) override;
  void Cancel(TimerId id) override;

 private:
  void Arm();
  void Fire();

  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  TimerId next_id_ = 1;
  std::map<std::pair<TimePoint, TimerId>, std::function<void()>> timers_;
};

}  // namespace platform::scheduler

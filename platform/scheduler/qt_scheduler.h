#pragma once

#include <map>
#include <memory>
#include <utility>

#include "base/error.h"
#include "platform/scheduler/scheduler.h"

class QSocketNotifier;

namespace platform::scheduler {

// The real scheduler: one timerfd on CLOCK_BOOTTIME (which keeps counting while the machine
// sleeps), armed for the earliest timer and watched by the Qt event loop of the thread that
// creates it. Timers due at the same moment run in the order they were scheduled; a timer whose
// moment passed during a suspend runs as soon as the loop runs again.
//
// Threads: create it, schedule, cancel and destroy it on one thread that runs a Qt event loop
// (the main thread). A callback may schedule and cancel timers, and may destroy the scheduler.
class QtScheduler final : public Scheduler {
 public:
  // Fails when the kernel refuses a timer descriptor (descriptor limit reached).
  static base::Result<std::unique_ptr<QtScheduler>> Create();
  ~QtScheduler() override;

  TimePoint Now() const override;
  TimerId After(Duration delay, std::function<void()> callback) override;
  void Cancel(TimerId id) override;

 private:
  explicit QtScheduler(int fd);
  void Arm();
  void Fire();

  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  // Set to false on destruction, so a callback that destroys the scheduler ends the round.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  TimerId next_id_ = 1;
  std::map<std::pair<TimePoint, TimerId>, std::function<void()>> timers_;
};

}  // namespace platform::scheduler

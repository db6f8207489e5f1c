#include "platform/scheduler/virtual_scheduler.h"

#include <algorithm>

namespace platform::scheduler {

Scheduler::TimerId VirtualScheduler::After(Duration delay, std::function<void()> callback) {
  const auto id = next_id_++;
  timers_.emplace(std::pair(now_ + std::max(delay, Duration::zero()), id), std::move(callback));
  return id;
}

void VirtualScheduler::Cancel(TimerId id) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->first.second == id) {
      timers_.erase(it);
      return;
    }
  }
}

void VirtualScheduler::Advance(Duration by) {
  // The clock never runs backwards.
  const auto until = now_ + std::max(by, Duration::zero());
  while (!timers_.empty() && timers_.begin()->first.first <= until) {
    auto node = timers_.extract(timers_.begin());
    now_ = std::max(now_, node.key().first);
    node.mapped()();
  }
  now_ = until;
}

}  // namespace platform::scheduler

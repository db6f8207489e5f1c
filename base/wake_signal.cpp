#include "base/wake_signal.h"

namespace base {

void WakeSignal::Notify() {
  {
    std::lock_guard lock(mutex_);
    if (pending_) return;
    pending_ = true;
  }
  cv_.notify_one();
}

bool WakeSignal::TryTake() {
  std::lock_guard lock(mutex_);
  const bool taken = pending_;
  pending_ = false;
  return taken;
}

bool WakeSignal::Wait(const Context& ctx) {
  std::unique_lock lock(mutex_);
  ctx.Wait(cv_, lock, [this] { return pending_; });
  const bool taken = pending_;
  pending_ = false;
  return taken;
}

}  // namespace base

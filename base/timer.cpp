#include "base/timer.h"

#include <mutex>

namespace base {

struct Timer::State {
  enum class Phase { kPending, kStopped, kFired };
  std::mutex mutex;
  Phase phase = Phase::kPending;
  bool started = false;
  std::function<void()> cancel;
};

Timer Timer::Start(TaskGroup& tasks, const Context& ctx, Clock::Duration delay,
                   std::function<void()> fire) {
  auto state = std::make_shared<State>();
  auto [wait_ctx, cancel] = ctx.WithCancel();
  state->cancel = cancel;
  const bool started =
      tasks.TryStart(wait_ctx, [state, delay, fire = std::move(fire)](const Context& task_ctx) {
        if (!task_ctx.SleepFor(delay)) {
          std::lock_guard lock(state->mutex);
          if (state->phase == State::Phase::kPending) state->phase = State::Phase::kStopped;
          return;
        }
        {
          std::lock_guard lock(state->mutex);
          if (state->phase != State::Phase::kPending) return;
          state->phase = State::Phase::kFired;
        }
        fire();
      });
  {
    std::lock_guard lock(state->mutex);
    state->started = started;
    if (!started) state->phase = State::Phase::kStopped;
  }
  return Timer(std::move(state));
}

bool Timer::Stop() {
  if (!state_) return false;
  std::function<void()> cancel;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->phase != State::Phase::kPending) return false;
    state_->phase = State::Phase::kStopped;
    cancel = state_->cancel;
  }
  // Ends the task's wait at once instead of at the delay.
  cancel();
  return true;
}

bool Timer::Pending() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return state_->phase == State::Phase::kPending;
}

bool Timer::Started() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return state_->started;
}

Ticker::Ticker(TaskGroup& tasks, const Context& ctx, Clock::Duration period) {
  auto [tick_ctx, cancel] = ctx.WithCancel();
  cancel_ = cancel;
  // Without a thread of its own the ticker never ticks (the caller's thread is not taken).
  (void)tasks.TryStart(tick_ctx, [ticks = ticks_, period](const Context& task_ctx) {
    const Clock& clock = task_ctx.clock();
    Clock::TimePoint next = clock.Now() + period;
    while (true) {
      const Clock::Duration left = next - clock.Now();
      if (left > Clock::Duration::zero() && !task_ctx.SleepFor(left)) return;
      if (task_ctx.Done()) return;
      ticks->Notify();
      next += period;
      // A tick that came too late for several periods is one tick, as a receiver behind is.
      const Clock::TimePoint now = clock.Now();
      if (next <= now) next = now + period;
    }
  });
}

Ticker::~Ticker() { Stop(); }

void Ticker::Stop() { cancel_(); }

}  // namespace base

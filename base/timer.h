#pragma once

#include <functional>
#include <memory>

#include "base/clock.h"
#include "base/context.h"
#include "base/task_group.h"
#include "base/wake_signal.h"

namespace base {

// A one-shot timer on a context's clock: `fire` runs once, on a task of `tasks`, after `delay`,
// unless Stop comes first or the context ends (when no thread can be started for it, it never
// fires and is not pending). The handle is cheap and may be dropped (from
// `fire` too); the task belongs to the group, whose owner joins it.
//
//   base::Timer flush = base::Timer::Start(tasks_, ctx, 50ms, [this] { Flush(); });
//   ...
//   flush.Stop();
class Timer {
 public:
  Timer() = default;
  static Timer Start(TaskGroup& tasks, const Context& ctx, Clock::Duration delay,
                     std::function<void()> fire);

  // Stops the timer: true when `fire` will not run because of this call; false when it has
  // run or is running, was stopped already, or the timer was never started. Does not wait.
  bool Stop();
  // Whether the timer was started and has neither fired nor been stopped.
  bool Pending() const;
  // Whether a task was started for it (false for a default timer and when no thread could be
  // started).
  bool Started() const;

  struct State;

 private:
  explicit Timer(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// A ticker on a context's clock: every `period` it leaves a wake-up in a one-slot signal (a
// receiver that falls behind misses ticks instead of queueing them), until Stop, the handle's
// end or the context's end. Ticks are counted from the start, so a late tick does not push the
// later ones back. Runs as a task of `tasks`.
class Ticker {
 public:
  Ticker(TaskGroup& tasks, const Context& ctx, Clock::Duration period);
  // Stops the ticker.
  ~Ticker();

  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  // Waits for the next tick: true; false when `ctx` ended first.
  bool Wait(const Context& ctx) { return ticks_->Wait(ctx); }
  // Takes a waiting tick without blocking.
  bool TryTake() { return ticks_->TryTake(); }
  // No more ticks after this; a tick already waiting may still be taken.
  void Stop();

 private:
  std::shared_ptr<WakeSignal> ticks_ = std::make_shared<WakeSignal>();
  std::function<void()> cancel_;
};

}  // namespace base

#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/clock.h"
#include "base/error.h"

namespace base {

// The two ways a context ends; their texts are the ones the system's messages carry
// ("timed out waiting for the direri Mac app: context deadline exceeded").
inline constexpr ErrorKind kCanceled{"context canceled"};
inline constexpr ErrorKind kDeadlineExceeded{"context deadline exceeded"};

// What an operation runs under: a clock, an optional deadline and cancellation that flows from
// a context to every context made from it. A cheap handle; copies share one state. Safe to use
// from any thread.
//
//   base::Context ctx;                                   // real clock, never ends
//   auto [call, cancel] = ctx.WithCancel();
//   base::Context limited = call.WithTimeout(std::chrono::seconds(30));
//   if (!limited.Wait(cv, lock, [&] { return answered; })) return *limited.Err();
class Context {
 public:
  // A background context on the real clock: no deadline, never cancelled.
  Context();
  // A background context on `clock`.
  explicit Context(std::shared_ptr<const Clock> clock);

  const Clock& clock() const;
  const std::shared_ptr<const Clock>& shared_clock() const;
  std::optional<Clock::TimePoint> deadline() const;

  // None while the context runs; kCanceled ("context canceled") once cancelled, else
  // kDeadlineExceeded ("context deadline exceeded") once the deadline has passed.
  std::optional<Error> Err() const;
  bool Done() const { return Err().has_value(); }

  // A child that also ends at `deadline` (the earlier of the two deadlines holds).
  Context WithDeadline(Clock::TimePoint deadline) const;
  Context WithTimeout(Clock::Duration timeout) const;

  struct Cancellable;
  // A child and the function that cancels it (and the children made from it). Calling the
  // function again does nothing. It must not be called while holding a lock that a Wait on
  // this context's family was given.
  Cancellable WithCancel() const;
  struct CancellableWithCause;
  // The same, whose cancel function also records why: Cause() of the child and of the contexts
  // made from it returns that error. Only the first cancellation counts.
  CancellableWithCause WithCancelCause() const;

  // Why the context ended: the error its cancellation was given (here or in an ancestor), else
  // Err(). None while it runs.
  std::optional<Error> Cause() const;

  // Runs `callback` once when this context is cancelled (not when its deadline passes), on the
  // cancelling thread, unless the returned registration is destroyed first. Destroying the
  // registration waits for a running callback. Returns an empty registration without calling
  // anything when the context is already cancelled.
  class Registration;
  [[nodiscard]] Registration OnCancel(std::function<void()> callback) const;

  // Waits on `cv` (with `lock` held on entry) until `ready()` is true, the context is cancelled
  // or its deadline passes. Returns whether `ready()` held; `lock` is held again on return but
  // may have been released briefly after `ready()` was evaluated.
  bool Wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
            const std::function<bool()>& ready) const;

  // Sleeps for `duration` of the context's clock; false when the context ended first.
  bool SleepFor(Clock::Duration duration) const;

  struct State;

 private:
  explicit Context(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

struct Context::Cancellable {
  Context context;
  std::function<void()> cancel;
};

struct Context::CancellableWithCause {
  Context context;
  // An empty cause cancels as `cancel` of WithCancel does.
  std::function<void(std::optional<Error> cause)> cancel;
};

class Context::Registration {
 public:
  Registration() = default;
  Registration(Registration&& other) noexcept;
  Registration& operator=(Registration&& other) noexcept;
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  ~Registration();

  void Reset();

 private:
  friend class Context;
  Registration(std::shared_ptr<State> state, unsigned long id)
      : state_(std::move(state)), id_(id) {}
  std::shared_ptr<State> state_;
  unsigned long id_ = 0;
};

}  // namespace base

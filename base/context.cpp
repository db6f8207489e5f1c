#include "base/context.h"

#include <map>
#include <thread>

namespace base {

struct Context::State {
  std::shared_ptr<const Clock> clock;
  std::optional<Clock::TimePoint> deadline;
  // Keeps the parent's cancellation feeding this one for as long as this state lives.
  Registration from_parent;

  std::mutex mutex;  // guards the fields below
  bool cancelled = false;
  std::optional<Error> cause;  // why it was cancelled, when the canceller said
  unsigned long next_id = 1;
  std::map<unsigned long, std::function<void()>> callbacks;
  std::thread::id canceller;

  // Held while the callbacks of a cancellation run, so that a registration being removed can
  // wait for them.
  std::mutex running;

  static void Cancel(const std::shared_ptr<State>& state, std::optional<Error> cause = {}) {
    std::map<unsigned long, std::function<void()>> callbacks;
    std::lock_guard running(state->running);
    {
      std::lock_guard lock(state->mutex);
      if (state->cancelled) return;
      state->cancelled = true;
      state->cause = std::move(cause);
      state->canceller = std::this_thread::get_id();
      callbacks.swap(state->callbacks);
    }
    for (auto& [id, callback] : callbacks) callback();
  }

  void Remove(unsigned long id) {
    bool wait_for_callbacks = false;
    {
      std::lock_guard lock(mutex);
      callbacks.erase(id);
      wait_for_callbacks = cancelled && canceller != std::this_thread::get_id();
    }
    if (wait_for_callbacks) std::lock_guard wait(running);
  }
};

Context::Context() : Context(Clock::Real()) {}

Context::Context(std::shared_ptr<const Clock> clock) : state_(std::make_shared<State>()) {
  state_->clock = clock ? std::move(clock) : Clock::Real();
}

Context::Context(std::shared_ptr<State> state) : state_(std::move(state)) {}

const Clock& Context::clock() const { return *state_->clock; }
const std::shared_ptr<const Clock>& Context::shared_clock() const { return state_->clock; }
std::optional<Clock::TimePoint> Context::deadline() const { return state_->deadline; }

std::optional<Error> Context::Err() const {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled) return Error(kCanceled, std::string(kCanceled.name()));
  }
  if (state_->deadline && state_->clock->Now() >= *state_->deadline) {
    return Error(kDeadlineExceeded, std::string(kDeadlineExceeded.name()));
  }
  return std::nullopt;
}

namespace {

std::optional<Error> CauseOf(Context::State& state) {
  std::lock_guard lock(state.mutex);
  return state.cause;
}

}  // namespace

Context::CancellableWithCause Context::WithCancelCause() const {
  auto child = std::make_shared<State>();
  child->clock = state_->clock;
  child->deadline = state_->deadline;
  std::weak_ptr<State> weak = child;
  std::weak_ptr<State> parent = state_;
  child->from_parent = OnCancel([weak, parent] {
    std::optional<Error> cause;
    if (auto from = parent.lock()) cause = CauseOf(*from);
    if (auto state = weak.lock()) State::Cancel(state, std::move(cause));
  });
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled) {
      child->cancelled = true;
      child->cause = state_->cause;
    }
  }
  return CancellableWithCause{Context(child), [weak](std::optional<Error> cause) {
                                if (auto state = weak.lock())
                                  State::Cancel(state, std::move(cause));
                              }};
}

Context::Cancellable Context::WithCancel() const {
  CancellableWithCause child = WithCancelCause();
  return Cancellable{std::move(child.context),
                     [cancel = std::move(child.cancel)] { cancel(std::nullopt); }};
}

std::optional<Error> Context::Cause() const {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled && state_->cause) return state_->cause;
  }
  return Err();
}

Context Context::WithDeadline(Clock::TimePoint deadline) const {
  Cancellable child = WithCancel();
  auto& state = child.context.state_;
  if (!state->deadline || deadline < *state->deadline) state->deadline = deadline;
  return child.context;
}

Context Context::WithTimeout(Clock::Duration timeout) const {
  return WithDeadline(state_->clock->Now() + timeout);
}

Context::Registration Context::OnCancel(std::function<void()> callback) const {
  std::lock_guard lock(state_->mutex);
  if (state_->cancelled) return Registration();
  const unsigned long id = state_->next_id++;
  state_->callbacks.emplace(id, std::move(callback));
  return Registration(state_, id);
}

bool Context::Wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   const std::function<bool()>& ready) const {
  if (ready()) return true;
  if (Done()) return false;
  std::mutex* mutex = lock.mutex();
  // Registering takes the context's lock, which a cancelling thread holds while it takes the
  // caller's: never take it while holding the caller's lock.
  lock.unlock();
  Registration woken = OnCancel([mutex, &cv] {
    { std::lock_guard pass(*mutex); }
    cv.notify_all();
  });
  lock.lock();
  bool result = false;
  while (true) {
    if (ready()) {
      result = true;
      break;
    }
    if (Done()) break;
    if (state_->deadline) {
      cv.wait_until(lock, state_->clock->RealDeadline(*state_->deadline));
    } else {
      cv.wait(lock);
    }
  }
  lock.unlock();
  woken.Reset();
  lock.lock();
  return result;
}

bool Context::SleepFor(Clock::Duration duration) const {
  Context until = WithTimeout(duration);
  std::mutex mutex;
  std::condition_variable cv;
  std::unique_lock lock(mutex);
  until.Wait(cv, lock, [] { return false; });
  return !Done();
}

Context::Registration::Registration(Registration&& other) noexcept
    : state_(std::move(other.state_)), id_(other.id_) {
  other.id_ = 0;
}

Context::Registration& Context::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    Reset();
    state_ = std::move(other.state_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

Context::Registration::~Registration() { Reset(); }

void Context::Registration::Reset() {
  if (state_) state_->Remove(id_);
  state_.reset();
  id_ = 0;
}

}  // namespace base

#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace core {

// Ends a subscription when destroyed (or on Cancel). Empty when default-constructed.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      Cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  ~Subscription() { Cancel(); }
  void Cancel() {
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }

 private:
  std::function<void()> cancel_;
};

// A stream of values on the main thread: Send calls every subscriber in order of subscription.
// Subscribers may subscribe or cancel from within a callback. A subscription may outlive the
// publisher (cancelling it then does nothing).
template <typename T>
class Publisher {
 public:
  using Callback = std::function<void(const T&)>;

  Publisher() : state_(std::make_shared<State>()) {}

  [[nodiscard]] Subscription Subscribe(Callback callback) {
    const auto id = state_->next_id++;
    state_->callbacks.emplace(id, std::make_shared<Callback>(std::move(callback)));
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
      if (auto state = weak.lock()) state->callbacks.erase(id);
    });
  }

  void Send(const T& value) {
    auto state = state_;
    auto snapshot = state->callbacks;
    for (const auto& [id, callback] : snapshot) {
      if (state->callbacks.contains(id)) (*callback)(value);
    }
  }

 private:
  struct State {
    std::uint64_t next_id = 1;
    std::map<std::uint64_t, std::shared_ptr<Callback>> callbacks;
  };
  std::shared_ptr<State> state_;
};

// A publisher with a current value: a new subscriber receives it at once, and Set sends every
// new value (also an equal one).
template <typename T>
class CurrentValue {
 public:
  explicit CurrentValue(T initial = T()) : value_(std::move(initial)) {}

  const T& value() const { return value_; }
  void Set(T value) {
    value_ = std::move(value);
    publisher_.Send(value_);
  }
  [[nodiscard]] Subscription Subscribe(typename Publisher<T>::Callback callback) {
    callback(value_);
    return publisher_.Subscribe(std::move(callback));
  }

 private:
  T value_;
  Publisher<T> publisher_;
};

}  // namespace core

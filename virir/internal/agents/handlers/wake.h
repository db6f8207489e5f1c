#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/context.h"

namespace handlers {

// What a task that waits for several sources at once waits on: every source it watches calls
// Notify after it has something to take. Read Seq, check the sources, then WaitPast(seq), so
// that nothing offered in between is missed.
class Waker {
 public:
  void Notify() {
    {
      std::lock_guard lock(mutex_);
      ++seq_;
    }
    cv_.notify_all();
  }
  std::uint64_t Seq() const {
    std::lock_guard lock(mutex_);
    return seq_;
  }
  // Waits until a Notify after `seen`; false when the context ended first.
  bool WaitPast(const base::Context& ctx, std::uint64_t seen) {
    std::unique_lock lock(mutex_);
    return ctx.Wait(cv_, lock, [&] { return seq_ != seen; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t seq_ = 0;
};

// The wakers of the tasks that watch a source.
class Watchers {
 public:
  void Add(const std::shared_ptr<Waker>& waker) {
    std::lock_guard lock(mutex_);
    std::erase_if(wakers_, [](const auto& weak) { return weak.expired(); });
    wakers_.push_back(waker);
  }
  void Remove(const std::shared_ptr<Waker>& waker) {
    std::lock_guard lock(mutex_);
    std::erase_if(wakers_, [&](const auto& weak) {
      auto live = weak.lock();
      return !live || live == waker;
    });
  }
  void NotifyAll() {
    std::vector<std::shared_ptr<Waker>> live;
    {
      std::lock_guard lock(mutex_);
      for (const auto& weak : wakers_) {
        if (auto waker = weak.lock()) live.push_back(std::move(waker));
      }
    }
    for (const auto& waker : live) waker->Notify();
  }

 private:
  std::mutex mutex_;
  std::vector<std::weak_ptr<Waker>> wakers_;
};

// A wake-up signal between tasks: room for one empty event, offered without blocking; the woken
// task then takes everything that is waiting for it.
class WakeSignal {
 public:
  // Sets the event; an event already set stays one.
  void Offer() {
    {
      std::lock_guard lock(mutex_);
      set_ = true;
    }
    watchers_.NotifyAll();
  }
  // Clears the event; whether it was set.
  bool Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(set_, false);
  }
  Watchers& watchers() { return watchers_; }

 private:
  std::mutex mutex_;
  bool set_ = false;
  Watchers watchers_;
};

}  // namespace handlers

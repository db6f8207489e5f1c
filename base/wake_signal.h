#pragma once

#include <condition_variable>
#include <mutex>

#include "base/context.h"

namespace base {

// A wake-up between tasks with room for one: Notify never blocks, and while one wake-up waits a
// second is dropped. The woken task then takes everything that is waiting for it elsewhere.
// Safe to use from any thread.
class WakeSignal {
 public:
  // Leaves a wake-up unless one is already waiting.
  void Notify();
  // Takes the waiting wake-up without blocking; false when there was none.
  bool TryTake();
  // Waits until a wake-up is waiting and takes it: true; false when the context ended first (a
  // waiting wake-up is taken even then).
  bool Wait(const Context& ctx);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool pending_ = false;
};

}  // namespace base

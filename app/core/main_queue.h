#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace core {

// The app's main thread as a queue of work. Services live on the main thread; work finished
// elsewhere (a server call on a worker) comes back through Post. In the app this is the Qt
// event loop (QtMainQueue, app/core/qt_main_queue.h); tests use ManualMainQueue and run the
// queue themselves.
class MainQueue {
 public:
  virtual ~MainQueue() = default;
  // Runs `work` on the main thread later, never inside Post. Callable from any thread.
  virtual void Post(std::function<void()> work) = 0;
};

// A main queue that tests drive: the thread that calls RunPending or RunUntil is the main
// thread while it runs them.
class ManualMainQueue final : public MainQueue {
 public:
  void Post(std::function<void()> work) override;

  // Runs what is queued now and what that queues in turn, until the queue is empty. Returns how
  // many items ran.
  std::size_t RunPending();
  // Runs queued work, waiting for more, until `done` is true (checked after each item and at
  // the start) or `limit` passes; returns `done()`.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace core

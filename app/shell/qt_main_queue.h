#pragma once

#include <functional>
#include <memory>

#include "app/core/main_queue.h"

class QObject;

namespace shell {

// The app's main thread as a core::MainQueue: Post hands the work to the Qt event loop of the
// thread that created the queue (the GUI thread), through a queued call. Work still queued when
// the queue is destroyed is dropped, never run.
class QtMainQueue final : public core::MainQueue {
 public:
  QtMainQueue();
  ~QtMainQueue() override;

  QtMainQueue(const QtMainQueue&) = delete;
  QtMainQueue& operator=(const QtMainQueue&) = delete;

  // Callable from any thread; `work` runs later on the main thread, never inside Post.
  void Post(std::function<void()> work) override;

 private:
  std::unique_ptr<QObject> receiver_;
};

}  // namespace shell

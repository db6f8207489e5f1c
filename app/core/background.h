#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "app/core/main_queue.h"
#include "base/context.h"
#include "base/task_group.h"

namespace core {

// How the app runs blocking work (a server call, a file read) without holding up the main
// thread: the work runs on a worker thread of a base::TaskGroup under a cancellable context,
// and its result is handed back to the main thread, where `done` runs. A main-thread object
// owns one Background; destroying it cancels the running work, waits for it, and drops the
// results that have not been delivered yet, so `done` never runs after its owner is gone.
class Background {
 public:
  explicit Background(MainQueue& main, const base::Context& parent = base::Context());
  ~Background();

  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  MainQueue& main() const { return main_; }

  // Runs `work(ctx)` on a worker, then `done(result)` on the main thread.
  template <typename Work, typename Done>
  void Run(Work work, Done done) {
    using Result = std::invoke_result_t<Work&, const base::Context&>;
    auto alive = alive_;
    MainQueue* main = &main_;
    tasks_->Start([work = std::move(work), done = std::move(done), alive,
                   main](const base::Context& ctx) mutable {
      auto result = std::make_shared<Result>(work(ctx));
      main->Post([done = std::move(done), alive, result]() mutable {
        if (*alive) done(std::move(*result));
      });
    });
  }
  // Runs `done` on the main thread later (after the current main-thread work), unless the owner
  // is gone by then.
  void Later(std::function<void()> done);

  // Cancels the running work; their results are dropped.
  void CancelAll();

 private:
  MainQueue& main_;
  base::Context parent_;
  std::shared_ptr<bool> alive_;
  std::unique_ptr<base::TaskGroup> tasks_;
};

}  // namespace core

#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/context.h"

namespace base {

// Tasks that each run on a thread of their own under a context the group can cancel, and that
// the group's owner waits for. The one way the programs run work in the background: nothing is
// detached, so no task outlives the objects it uses.
//
//   base::TaskGroup tasks(ctx, {.limit = 64});
//   tasks.Start([&](const base::Context& task_ctx) { Serve(task_ctx, call); });
//   ...
//   tasks.Wait();  // or let the destructor cancel and join them
//
// Start, Wait, Cancel and running may be called from any thread; Wait and the destructor must
// not be called from one of the group's own tasks.
class TaskGroup {
 public:
  struct Options {
    // At most this many tasks run at once; Start waits for a free place. 0: no limit.
    std::size_t limit = 0;
  };

  // Tasks run under a child of `parent`, cancelled by Cancel and by the destructor.
  explicit TaskGroup(const Context& parent = Context());
  TaskGroup(const Context& parent, Options options);
  // Cancels the group's context and joins every task.
  ~TaskGroup();

  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Runs `task` on a new thread with the group's context, once fewer than `limit` tasks run.
  // When no thread can be started, `task` runs on the caller's thread before Start returns.
  void Start(std::function<void(const Context&)> task);
  // The same with a context of the caller's choosing (for example one that keeps the caller's
  // clock but not its cancellation): the task's context ends when `ctx` ends or the group is
  // cancelled.
  void Start(const Context& ctx, std::function<void(const Context&)> task);

  // Like Start (waiting for a free place the same way), for a task that must not run on the
  // caller's thread (a connection the caller would serve instead of accepting, a worker that
  // runs until the group ends): when no thread can be started, `task` is not run and is
  // destroyed before TryStart returns false.
  [[nodiscard]] bool TryStart(std::function<void(const Context&)> task);
  [[nodiscard]] bool TryStart(const Context& ctx, std::function<void(const Context&)> task);

  // Returns when every task started so far has ended.
  void Wait();
  // Cancels the context of every task, running or still to start.
  void Cancel();

  // The context the group's tasks run under.
  const Context& context() const { return context_; }
  // How many tasks have started and not yet ended.
  std::size_t running() const;

 private:
  struct Task {
    std::thread thread;
    bool done = false;  // under mutex_
  };

  // Runs `task` on a new thread under a context that ends with `ctx` and the group's; when no
  // thread can be started, returns the task and its context without running it.
  struct NotStarted {
    std::function<void(const Context&)> task;
    Context context;
    std::shared_ptr<Context::Registration> on_group_cancel;  // keeps the group's cancel reaching it
  };
  std::optional<NotStarted> Launch(const Context& ctx, std::function<void(const Context&)> task);

  // Joins and forgets the tasks that have ended. Called with mutex_ held; returns them so that
  // the joins happen after the lock is released.
  std::list<Task> TakeFinished();

  const Options options_;
  Context context_;
  std::function<void()> cancel_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::list<Task> tasks_;
  std::size_t running_ = 0;
};

}  // namespace base

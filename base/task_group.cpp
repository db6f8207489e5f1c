#include "base/task_group.h"

#include <system_error>
#include <utility>

namespace base {

TaskGroup::TaskGroup(const Context& parent) : TaskGroup(parent, Options{}) {}

TaskGroup::TaskGroup(const Context& parent, Options options) : options_(options) {
  auto [context, cancel] = parent.WithCancel();
  context_ = std::move(context);
  cancel_ = std::move(cancel);
}

TaskGroup::~TaskGroup() {
  Cancel();
  Wait();
}

void TaskGroup::Start(std::function<void(const Context&)> task) {
  Start(context_, std::move(task));
}

void TaskGroup::Start(const Context& ctx, std::function<void(const Context&)> task) {
  if (auto not_started = Launch(ctx, std::move(task))) not_started->task(not_started->context);
}

bool TaskGroup::TryStart(std::function<void(const Context&)> task) {
  return TryStart(context_, std::move(task));
}

bool TaskGroup::TryStart(const Context& ctx, std::function<void(const Context&)> task) {
  return !Launch(ctx, std::move(task)).has_value();
}

std::optional<TaskGroup::NotStarted> TaskGroup::Launch(const Context& ctx,
                                                       std::function<void(const Context&)> task) {
  // The task's context ends with `ctx` and with the group's.
  auto [task_ctx, cancel_task] = ctx.WithCancel();
  auto on_group_cancel = std::make_shared<Context::Registration>(context_.OnCancel(cancel_task));
  if (context_.Done()) cancel_task();

  std::list<Task> finished;
  bool started = false;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return options_.limit == 0 || running_ < options_.limit; });
    finished = TakeFinished();
    tasks_.emplace_back();
    Task& slot = tasks_.back();
    try {
      slot.thread = std::thread([this, &slot, task, task_ctx, on_group_cancel]() mutable {
        task(task_ctx);
        task = nullptr;  // what the task holds is released before its owner hears it ended
        on_group_cancel->Reset();
        std::lock_guard lock(mutex_);
        slot.done = true;
        --running_;
        changed_.notify_all();
      });
      ++running_;
      started = true;
    } catch (const std::system_error&) {
      tasks_.pop_back();
    }
  }
  for (Task& done : finished) done.thread.join();
  if (started) return std::nullopt;
  return NotStarted{std::move(task), task_ctx, std::move(on_group_cancel)};
}

void TaskGroup::Wait() {
  std::list<Task> tasks;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return running_ == 0; });
    tasks.swap(tasks_);
  }
  for (Task& task : tasks) task.thread.join();
}

void TaskGroup::Cancel() { cancel_(); }

std::size_t TaskGroup::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

std::list<TaskGroup::Task> TaskGroup::TakeFinished() {
  std::list<Task> finished;
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (it->done) {
      finished.splice(finished.end(), tasks_, it++);
    } else {
      ++it;
    }
  }
  return finished;
}

}  // namespace base

#include "base/task_group.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A gate tasks wait at until the test opens it.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;

  void Open() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    cv.notify_all();
  }
  void Pass() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return open; });
  }
};

TEST(TaskGroupTest, WaitReturnsWhenEveryTaskHasEnded) {
  base::TaskGroup tasks;
  std::atomic<int> ran = 0;
  Gate gate;
  for (int i = 0; i < 8; ++i) {
    tasks.Start([&](const base::Context&) {
      gate.Pass();
      ++ran;
    });
  }
  EXPECT_EQ(tasks.running(), 8u);
  gate.Open();
  tasks.Wait();
  EXPECT_EQ(ran, 8);
  EXPECT_EQ(tasks.running(), 0u);
  // The group takes new tasks after a wait.
  tasks.Start([&](const base::Context&) { ++ran; });
  tasks.Wait();
  EXPECT_EQ(ran, 9);
}

TEST(TaskGroupTest, DestructorCancelsAndJoins) {
  std::atomic<bool> saw_cancel = false;
  std::atomic<bool> ended = false;
  {
    base::TaskGroup tasks;
    tasks.Start([&](const base::Context& ctx) {
      std::mutex mutex;
      std::condition_variable cv;
      std::unique_lock lock(mutex);
      ctx.Wait(cv, lock, [] { return false; });
      saw_cancel = ctx.Err() && ctx.Err()->Is(base::kCanceled);
      ended = true;
    });
  }
  EXPECT_TRUE(saw_cancel);
  EXPECT_TRUE(ended);
}

TEST(TaskGroupTest, LimitHoldsBackStartUntilAPlaceIsFree) {
  base::TaskGroup tasks(base::Context(), {.limit = 2});
  Gate gate;
  std::atomic<int> at_once = 0;
  std::atomic<int> most = 0;
  auto task = [&](const base::Context&) {
    const int now = ++at_once;
    int seen = most;
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    gate.Pass();
    --at_once;
  };
  tasks.Start(task);
  tasks.Start(task);
  std::atomic<bool> third_started = false;
  std::thread starter([&] {
    tasks.Start(task);
    third_started = true;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(third_started);
  gate.Open();
  starter.join();
  tasks.Wait();
  EXPECT_TRUE(third_started);
  EXPECT_EQ(most, 2);
}

TEST(TaskGroupTest, TaskContextEndsWithTheGivenContextOrTheGroup) {
  base::TaskGroup tasks;
  // A context of the caller's: its own deadline and clock reach the task.
  auto clock = std::make_shared<base::ScaledClock>(1000.0);
  const base::Context limited = base::Context(clock).WithTimeout(15s);
  std::atomic<bool> deadline_seen = false;
  tasks.Start(limited, [&](const base::Context& ctx) {
    deadline_seen = ctx.deadline() == limited.deadline() && ctx.SleepFor(1h) == false &&
                    ctx.Err()->Is(base::kDeadlineExceeded);
  });
  tasks.Wait();
  EXPECT_TRUE(deadline_seen);

  // Cancelling the group ends a task started with a context of the caller's.
  std::atomic<bool> cancelled = false;
  tasks.Start(base::Context(), [&](const base::Context& ctx) {
    ctx.SleepFor(1h);
    cancelled = ctx.Err() && ctx.Err()->Is(base::kCanceled);
  });
  tasks.Cancel();
  tasks.Wait();
  EXPECT_TRUE(cancelled);

  // A task started after the group was cancelled starts with its context already ended.
  std::atomic<bool> ended_at_start = false;
  tasks.Start([&](const base::Context& ctx) { ended_at_start = ctx.Done(); });
  tasks.Wait();
  EXPECT_TRUE(ended_at_start);
}

TEST(TaskGroupTest, TryStartRunsTasksOnThreadsOfTheirOwn) {
  base::TaskGroup tasks(base::Context(), {.limit = 1});
  std::atomic<int> ran = 0;
  std::atomic<bool> other_thread = true;
  const auto caller = std::this_thread::get_id();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(tasks.TryStart([&](const base::Context&) {
      other_thread = other_thread && std::this_thread::get_id() != caller;
      ++ran;
    }));
  }
  tasks.Wait();
  EXPECT_EQ(ran, 3);
  EXPECT_TRUE(other_thread);
}

// A child process that runs as a user allowed no more processes cannot start threads: Start then
// runs the task on the caller's thread (still under the group's cancellation) and TryStart
// drops it.
TEST(TaskGroupTest, WithoutThreadsStartRunsInlineAndTryStartDropsTheTask) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching to a user with no processes left needs root";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    const rlimit none{0, 0};
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 || ::setrlimit(RLIMIT_NPROC, &none) != 0) {
      ::_exit(10);
    }
    base::TaskGroup tasks;
    const auto caller = std::this_thread::get_id();
    bool inline_cancelled = false;
    tasks.Start([&](const base::Context& ctx) {
      if (std::this_thread::get_id() != caller) ::_exit(11);
      tasks.Cancel();
      inline_cancelled = ctx.Done();
    });
    if (!inline_cancelled) ::_exit(12);
    auto held = std::make_shared<int>(0);
    bool ran = false;
    if (tasks.TryStart([&ran, held](const base::Context&) { ran = true; })) ::_exit(13);
    if (ran || held.use_count() != 1) ::_exit(14);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no unprivileged user, 11-14: see the child's checks";
}

}  // namespace

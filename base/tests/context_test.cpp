#include "base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::shared_ptr<const base::Clock> Fast() { return std::make_shared<base::ScaledClock>(1000.0); }

TEST(ContextTest, BackgroundNeverEnds) {
  base::Context ctx;
  EXPECT_FALSE(ctx.Err());
  EXPECT_FALSE(ctx.deadline());
}

TEST(ContextTest, TimeoutEndsWithDeadlineExceededOnTheContextsClock) {
  base::Context ctx(Fast());
  base::Context limited = ctx.WithTimeout(30s);  // 30 ms of real time
  std::mutex mutex;
  std::condition_variable cv;
  std::unique_lock lock(mutex);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(limited.Wait(cv, lock, [] { return false; }));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  ASSERT_TRUE(limited.Err());
  EXPECT_TRUE(limited.Err()->Is(base::kDeadlineExceeded));
  EXPECT_EQ(limited.Err()->message(), "context deadline exceeded");
  EXPECT_FALSE(ctx.Err());
}

TEST(ContextTest, ChildKeepsTheEarlierDeadline) {
  base::Context ctx(Fast());
  base::Context outer = ctx.WithTimeout(10s);
  base::Context inner = outer.WithTimeout(1h);
  EXPECT_EQ(inner.deadline(), outer.deadline());
}

TEST(ContextTest, CancelWakesAWaiterAndFlowsToChildrenNotParents) {
  base::Context root;
  auto [ctx, cancel] = root.WithCancel();
  base::Context child = ctx.WithTimeout(1h);
  std::mutex mutex;
  std::condition_variable cv;
  std::atomic<bool> waiting = false;
  std::thread canceller([&, cancel = cancel] {
    while (!waiting) std::this_thread::yield();
    cancel();
    cancel();  // a second call does nothing
  });
  std::unique_lock lock(mutex);
  waiting = true;
  EXPECT_FALSE(child.Wait(cv, lock, [] { return false; }));
  lock.unlock();
  canceller.join();
  ASSERT_TRUE(child.Err());
  EXPECT_TRUE(child.Err()->Is(base::kCanceled));
  EXPECT_EQ(ctx.Err()->message(), "context canceled");
  EXPECT_FALSE(root.Err());
  // A context made from a cancelled one starts cancelled.
  EXPECT_TRUE(ctx.WithTimeout(1s).Err()->Is(base::kCanceled));
}

TEST(ContextTest, WaitReturnsWhenReady) {
  base::Context ctx;
  std::mutex mutex;
  std::condition_variable cv;
  bool ready = false;
  std::thread setter([&] {
    std::lock_guard lock(mutex);
    ready = true;
    cv.notify_all();
  });
  std::unique_lock lock(mutex);
  EXPECT_TRUE(ctx.Wait(cv, lock, [&] { return ready; }));
  lock.unlock();
  setter.join();
}

TEST(ContextTest, OnCancelRunsOnceAndNotAfterItsRegistrationEnds) {
  base::Context root;
  auto [ctx, cancel] = root.WithCancel();
  int calls = 0;
  auto kept = ctx.OnCancel([&] { ++calls; });
  {
    auto dropped = ctx.OnCancel([&] { calls += 100; });
  }
  cancel();
  EXPECT_EQ(calls, 1);
  // Already cancelled: nothing registers and nothing runs.
  auto late = ctx.OnCancel([&] { calls += 1000; });
  EXPECT_EQ(calls, 1);
}

TEST(ContextTest, SleepForUsesTheClockAndStopsOnCancel) {
  base::Context ctx(Fast());
  EXPECT_TRUE(ctx.SleepFor(5s));  // 5 ms of real time
  auto [cancelled, cancel] = ctx.WithCancel();
  cancel();
  EXPECT_FALSE(cancelled.SleepFor(1h));
}

TEST(ScaledClockTest, RunsFasterThanRealTime) {
  base::ScaledClock clock(1000.0);
  const auto start = clock.Now();
  std::this_thread::sleep_for(20ms);
  EXPECT_GE(clock.Now() - start, 20s);
  // A deadline one virtual minute away is about 60 ms of real time away.
  const auto real = clock.RealDeadline(clock.Now() + 60s) - std::chrono::steady_clock::now();
  EXPECT_GT(real, 30ms);
  EXPECT_LT(real, 120ms);
}

TEST(ContextTest, CancelCauseFlowsToChildrenAndOnlyTheFirstCounts) {
  static constexpr base::ErrorKind kIdle{"idle"};
  base::Context root;
  EXPECT_FALSE(root.Cause());
  auto [attempt, cancel] = root.WithCancelCause();
  base::Context child = attempt.WithTimeout(std::chrono::hours(1));
  auto [plain, cancel_plain] = root.WithCancel();
  cancel(base::Error(kIdle, "idle: no event for 2m0s"));
  cancel(base::Error("later"));
  ASSERT_TRUE(attempt.Cause());
  EXPECT_TRUE(attempt.Cause()->Is(kIdle));
  EXPECT_EQ(child.Cause()->message(), "idle: no event for 2m0s");
  EXPECT_EQ(attempt.Err()->message(), "context canceled");
  cancel_plain();
  EXPECT_EQ(plain.Cause()->message(), "context canceled");
  EXPECT_FALSE(root.Cause());
}

}  // namespace

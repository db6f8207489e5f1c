#include "base/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "base/wake_signal.h"

namespace {

using namespace std::chrono_literals;

// 1000 times real time: a second of the clock passes in a millisecond.
base::Context FastContext() { return base::Context(std::make_shared<base::ScaledClock>(1000.0)); }

TEST(WakeSignalTest, KeepsOneWakeUpAndNeverBlocksTheSender) {
  base::WakeSignal signal;
  EXPECT_FALSE(signal.TryTake());
  signal.Notify();
  signal.Notify();  // dropped: one is waiting already
  EXPECT_TRUE(signal.TryTake());
  EXPECT_FALSE(signal.TryTake());

  std::thread sender([&] {
    std::this_thread::sleep_for(5ms);
    signal.Notify();
  });
  EXPECT_TRUE(signal.Wait(base::Context().WithTimeout(30s)));
  sender.join();
}

TEST(WakeSignalTest, WaitEndsWithTheContext) {
  base::WakeSignal signal;
  auto [ctx, cancel] = base::Context().WithCancel();
  std::thread canceller([cancel] {
    std::this_thread::sleep_for(5ms);
    cancel();
  });
  EXPECT_FALSE(signal.Wait(ctx));
  canceller.join();
  // A deadline on a fast clock ends the wait too.
  EXPECT_FALSE(signal.Wait(FastContext().WithTimeout(1s)));
}

TEST(TimerTest, FiresOnceAfterTheDelayOnTheContextsClock) {
  base::TaskGroup tasks;
  base::WakeSignal fired;
  std::atomic<int> runs = 0;
  const base::Context ctx = FastContext();
  const auto start = ctx.clock().Now();
  std::atomic<base::Clock::TimePoint> fired_at{};
  base::Timer timer = base::Timer::Start(tasks, ctx, 2s, [&] {
    fired_at = ctx.clock().Now();
    ++runs;
    fired.Notify();
  });
  EXPECT_TRUE(fired.Wait(base::Context().WithTimeout(30s)));
  tasks.Wait();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_GE(fired_at.load() - start, 2s);
  EXPECT_FALSE(timer.Pending());
  EXPECT_FALSE(timer.Stop());  // too late: it has fired
}

TEST(TimerTest, StopPreventsTheRunAndEndsTheTaskAtOnce) {
  base::TaskGroup tasks;
  std::atomic<int> runs = 0;
  // A real-time hour: only the stop can end the task while the test waits.
  base::Timer timer = base::Timer::Start(tasks, base::Context(), 1h, [&] { ++runs; });
  EXPECT_TRUE(timer.Started());
  EXPECT_TRUE(timer.Pending());
  EXPECT_TRUE(timer.Stop());
  EXPECT_FALSE(timer.Stop());
  tasks.Wait();
  EXPECT_EQ(runs.load(), 0);

  // A cancelled context stops it the same way; a dropped handle does not.
  auto [ctx, cancel] = base::Context().WithCancel();
  base::Timer::Start(tasks, ctx, 1h, [&] { ++runs; });
  cancel();
  tasks.Wait();
  EXPECT_EQ(runs.load(), 0);
}

TEST(TimerTest, TheFireFunctionMayDropItsOwnHandle) {
  base::TaskGroup tasks;
  base::WakeSignal fired;
  auto timer = std::make_unique<base::Timer>();
  *timer = base::Timer::Start(tasks, FastContext(), 1s, [&] {
    timer.reset();
    fired.Notify();
  });
  EXPECT_TRUE(fired.Wait(base::Context().WithTimeout(30s)));
  tasks.Wait();
  EXPECT_EQ(timer, nullptr);
}

TEST(TickerTest, TicksEveryPeriodUntilStopped) {
  base::TaskGroup tasks;
  const base::Context ctx = FastContext();
  const auto start = ctx.clock().Now();
  base::Ticker ticker(tasks, ctx, 45s);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ticker.Wait(base::Context().WithTimeout(30s)));
  // Three ticks take at least three periods of the clock.
  EXPECT_GE(ctx.clock().Now() - start, 135s);
  ticker.Stop();
  tasks.Wait();  // the task has ended
  ticker.TryTake();
  EXPECT_FALSE(ticker.Wait(ctx.WithTimeout(200s)));
}

TEST(TickerTest, ASlowReceiverMissesTicksInsteadOfQueueingThem) {
  base::TaskGroup tasks;
  const base::Context ctx = FastContext();
  base::Ticker ticker(tasks, ctx, 1s);
  ASSERT_TRUE(ticker.Wait(base::Context().WithTimeout(30s)));
  ctx.SleepFor(20s);  // about twenty periods go by unreceived
  ticker.Stop();
  tasks.Wait();
  EXPECT_TRUE(ticker.TryTake());
  EXPECT_FALSE(ticker.TryTake());
}

}  // namespace

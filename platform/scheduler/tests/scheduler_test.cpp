#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "platform/scheduler/qt_scheduler.h"
#include "platform/scheduler/virtual_scheduler.h"

namespace platform::scheduler {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(VirtualSchedulerTest, RunsDueTimersInOrderAndOnlyWhenAdvanced) {
  VirtualScheduler scheduler;
  std::vector<std::string> ran;
  std::vector<Scheduler::TimePoint> at;
  auto note = [&](std::string name) {
    return [&, name] {
      ran.push_back(name);
      at.push_back(scheduler.Now());
    };
  };
  const auto start = scheduler.Now();
  scheduler.After(seconds(30), note("30s"));
  scheduler.After(seconds(5), note("5s first"));
  scheduler.After(seconds(5), note("5s second"));
  const auto cancelled = scheduler.After(seconds(10), note("cancelled"));
  scheduler.After(seconds(-1), note("negative"));  // due at once, not in the past
  EXPECT_TRUE(ran.empty()) << "never inside the call that schedules";

  scheduler.Cancel(cancelled);
  scheduler.Cancel(cancelled);  // twice, and unknown ids, are ignored
  scheduler.Cancel(12345);
  scheduler.Advance(seconds(29));
  EXPECT_EQ(ran, (std::vector<std::string>{"negative", "5s first", "5s second"}));
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(at[0], start);
  EXPECT_EQ(at[1], start + seconds(5)) << "a callback sees its own due time";
  EXPECT_EQ(scheduler.Now(), start + seconds(29));
  EXPECT_EQ(scheduler.pending(), 1u);

  scheduler.Advance(seconds(-5));  // never backwards
  EXPECT_EQ(scheduler.Now(), start + seconds(29));
  scheduler.Advance(seconds(1));
  EXPECT_EQ(ran.back(), "30s");
  EXPECT_EQ(scheduler.pending(), 0u);
}

TEST(VirtualSchedulerTest, TimersScheduledByCallbacksRunWithinTheAdvancedSpan) {
  VirtualScheduler scheduler;
  int ticks = 0;
  std::function<void()> tick = [&] {
    ++ticks;
    scheduler.After(seconds(10), tick);
  };
  scheduler.After(seconds(10), tick);
  scheduler.Advance(seconds(35));
  EXPECT_EQ(ticks, 3);  // at 10, 20 and 30 s; the next is due at 40 s
  EXPECT_EQ(scheduler.pending(), 1u);

  // A callback that cancels a timer due at the same moment stops it.
  std::vector<int> ran;
  Scheduler::TimerId second = 0;
  scheduler.After(seconds(1), [&] {
    ran.push_back(1);
    scheduler.Cancel(second);
  });
  second = scheduler.After(seconds(1), [&] { ran.push_back(2); });
  scheduler.Advance(seconds(1));
  EXPECT_EQ(ran, std::vector<int>{1});
}

// The real scheduler on a real Qt event loop.
TEST(QtSchedulerTest, FiresInOrderOnTheEventLoopAndNeverACancelledTimer) {
  int argc = 1;
  char name[] = "scheduler_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  auto created = QtScheduler::Create();
  ASSERT_TRUE(created.has_value()) << created.error().message();
  auto& scheduler = **created;

  std::vector<std::string> ran;
  std::vector<Scheduler::TimePoint> seen;
  const auto start = scheduler.Now();
  auto note = [&](std::string what, Scheduler::Duration delay) {
    return [&, what, delay] {
      const auto now = scheduler.Now();
      // Never early: the clock has reached the due time when the callback runs.
      EXPECT_GE(now, start + delay) << what;
      ran.push_back(what);
      seen.push_back(now);
    };
  };
  scheduler.After(milliseconds(40), note("40ms", milliseconds(40)));
  scheduler.After(milliseconds(5), note("5ms", milliseconds(5)));
  const auto cancelled = scheduler.After(milliseconds(1), note("cancelled", milliseconds(1)));
  scheduler.After(milliseconds(20), [&] {
    note("20ms", milliseconds(20))();
    // Scheduled from a callback with no delay: runs after this callback returns.
    scheduler.After(Scheduler::Duration::zero(), note("from callback", milliseconds(20)));
    EXPECT_EQ(ran.back(), "20ms");
  });
  scheduler.After(milliseconds(60), [&] { app.quit(); });
  scheduler.Cancel(cancelled);
  EXPECT_TRUE(ran.empty());

  // Only a guard against a hang; the scheduler quits the loop long before.
  QTimer::singleShot(seconds(30), &app, [&] {
    ADD_FAILURE() << "the scheduler never quit the loop";
    app.quit();
  });
  app.exec();

  EXPECT_EQ(ran, (std::vector<std::string>{"5ms", "20ms", "from callback", "40ms"}));
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
  EXPECT_GE(scheduler.Now(), seen.back());
}

TEST(QtSchedulerTest, ACallbackMayDestroyTheScheduler) {
  int argc = 1;
  char name[] = "scheduler_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  auto created = QtScheduler::Create();
  ASSERT_TRUE(created.has_value());
  std::unique_ptr<QtScheduler> scheduler = std::move(*created);
  bool later_ran = false;
  scheduler->After(milliseconds(1), [&] {
    scheduler.reset();
    QTimer::singleShot(0, &app, [&] { app.quit(); });
  });
  scheduler->After(milliseconds(1), [&] { later_ran = true; });
  QTimer::singleShot(seconds(30), &app, [&] {
    ADD_FAILURE() << "the first timer never ran";
    app.quit();
  });
  app.exec();
  EXPECT_EQ(scheduler, nullptr);
  EXPECT_FALSE(later_ran);
}

}  // namespace
}  // namespace platform::scheduler

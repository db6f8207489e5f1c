#include "virir/cmd/signal_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <mutex>

namespace {

// Waits (bounded) until the context ends; true when it did.
bool Ends(const base::Context& ctx) {
  std::mutex mutex;
  std::condition_variable cv;
  std::unique_lock lock(mutex);
  ctx.WithTimeout(std::chrono::seconds(10)).Wait(cv, lock, [] { return false; });
  return ctx.Done();
}

TEST(SignalContextTest, TerminationCancels) {
  cmd::SignalContext signals;
  signals.Watch();
  ASSERT_FALSE(signals.context().Done());
  std::raise(SIGTERM);
  EXPECT_TRUE(Ends(signals.context()));
}

TEST(SignalContextTest, AnInterruptGoesToItsRouteFirst) {
  std::atomic<int> routed = 0;
  std::atomic<bool> taken = true;
  cmd::SignalContext signals;
  signals.RouteInterrupts([&] {
    ++routed;
    return taken.load();
  });
  signals.Watch();
  std::raise(SIGINT);
  // A second signal after the first has been routed: the route took the first one.
  while (routed.load() == 0) std::this_thread::yield();
  EXPECT_FALSE(signals.context().Done());
  taken = false;
  std::raise(SIGINT);
  EXPECT_TRUE(Ends(signals.context()));
  EXPECT_EQ(routed.load(), 2);
}

TEST(SignalContextTest, ASignalBeforeWatchingIsNotLost) {
  cmd::SignalContext signals;
  std::raise(SIGTERM);
  EXPECT_FALSE(signals.context().Done());
  signals.Watch();
  EXPECT_TRUE(Ends(signals.context()));
}

}  // namespace

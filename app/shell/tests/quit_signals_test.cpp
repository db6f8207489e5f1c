#include "app/shell/quit_signals.h"

#include "app/shell/tests/test_application.h"

#include <signal.h>

#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>

namespace shell {
namespace {

class QuitSignalsTest : public testing::Test {
 protected:
  TestApplication<> app_;
};

TEST_F(QuitSignalsTest, DeliversSigtermAndSigintOnTheEventLoop) {
  std::vector<int> received;
  auto watcher = QuitSignals::Install([&](int signal_number) {
    received.push_back(signal_number);
    if (received.size() == 2) QCoreApplication::quit();
  });
  ASSERT_TRUE(watcher) << watcher.error().message();

  ASSERT_EQ(raise(SIGTERM), 0);
  ASSERT_EQ(raise(SIGINT), 0);
  // The handler only wrote to the pipe; the callback runs from the loop.
  EXPECT_TRUE(received.empty());
  QCoreApplication::exec();
  EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
}

TEST_F(QuitSignalsTest, OneWatcherAtATime) {
  {
    auto first = QuitSignals::Install([](int) {});
    ASSERT_TRUE(first) << first.error().message();
    auto second = QuitSignals::Install([](int) {});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message(), "the quit signals are already watched");

    // The refused second watcher left the handlers in place.
    struct sigaction current = {};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &current), 0);
    EXPECT_NE(current.sa_handler, SIG_DFL);
  }
  // Gone: the defaults are back, and a new watcher may be installed.
  struct sigaction current = {};
  ASSERT_EQ(sigaction(SIGINT, nullptr, &current), 0);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
  auto again = QuitSignals::Install([](int) {});
  EXPECT_TRUE(again) << (again ? "" : again.error().message());
}

}  // namespace
}  // namespace shell

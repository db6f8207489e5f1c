#include "app/shell/qt_main_queue.h"

#include "app/shell/tests/test_application.h"

#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>

namespace shell {
namespace {

class QtMainQueueTest : public testing::Test {
 protected:
  TestApplication<> app_;
};

TEST_F(QtMainQueueTest, RunsWorkFromAnyThreadOnTheMainThreadInOrderAndNeverInsidePost) {
  QtMainQueue queue;
  const auto main_thread = std::this_thread::get_id();
  std::vector<int> ran;
  std::vector<std::thread::id> threads;

  queue.Post([&] {
    ran.push_back(1);
    threads.push_back(std::this_thread::get_id());
  });
  EXPECT_TRUE(ran.empty());
  std::thread worker([&] {
    queue.Post([&] {
      ran.push_back(2);
      threads.push_back(std::this_thread::get_id());
      // Posted from the main thread while running: after this item, not inside it.
      queue.Post([&] {
        ran.push_back(3);
        QCoreApplication::quit();
      });
      ran.push_back(20);
    });
  });
  worker.join();
  QCoreApplication::exec();

  EXPECT_EQ(ran, (std::vector<int>{1, 2, 20, 3}));
  for (const auto& id : threads) EXPECT_EQ(id, main_thread);
}

TEST_F(QtMainQueueTest, DropsWorkStillQueuedWhenItIsDestroyed) {
  bool ran = false;
  {
    QtMainQueue queue;
    queue.Post([&] { ran = true; });
  }
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace shell

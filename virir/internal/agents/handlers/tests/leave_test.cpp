#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/posix/removed_at_exit.h"
#include "virir/internal/agents/handlers/session_exit.h"
#include "virir/internal/agents/handlers/tests/handler_fixture.h"

namespace handlers::testing {
namespace {

TEST(SessionExitTest, SecondCallerWaitsForTheFirstCallersExit) {
  std::atomic<int> sequences{0};
  std::atomic<int> exits{0};
  std::atomic<bool> release{false};
  SessionExit exit([&](int) { ++exits; });
  std::atomic<bool> second_returned{false};

  std::thread first([&] {
    auto error = exit.Run(
        [&] {
          ++sequences;
          while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        0);
    EXPECT_TRUE(error.Is(kSessionEnded));
  });
  while (!exit.Started()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::thread second([&] {
    auto error = exit.Run([&] { ++sequences; }, 1);
    EXPECT_TRUE(error.Is(kSessionEnded));
    second_returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(second_returned);  // still waiting for the first caller's exit
  release = true;
  first.join();
  second.join();
  EXPECT_EQ(sequences, 1);
  EXPECT_EQ(exits, 1);
}

using LeaveTest = HandlerFixture;

TEST_F(LeaveTest, TerminateAndTheMainTaskRacingLeaveOnce) {
  Connect();
  for (int round = 0; round < 20; ++round) {
    exits.clear();
    publisher->events.clear();
    MakeHandler();
    pubsub::v1::ChannelEvent terminate = Message("phone");
    terminate.mutable_message()->mutable_terminate_session_intent()->set_history_id("H1");
    std::thread connection_task([&] { Dispatch(terminate); });
    std::thread main_task([&] { EXPECT_TRUE(handler->SendLeaveEventAndExit().Is(kSessionEnded)); });
    connection_task.join();
    main_task.join();
    ASSERT_EQ(exits, std::vector<int>{0});
    ASSERT_EQ(publisher->events, (std::vector<std::string>{"leave", "close"}));
  }
}

TEST_F(LeaveTest, LeaveWithoutConnectionStillEndsAndFailuresArePrinted) {
  EXPECT_TRUE(handler->SendLeaveEventAndExit().Is(kSessionEnded));
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_TRUE(publisher->events.empty());
  EXPECT_TRUE(state.Called("WaitForNotifications"));

  Connect();
  publisher->leave_result = base::Fail("failed to send WebSocket message: broken pipe");
  MakeHandler();
  exits.clear();
  EXPECT_TRUE(handler->SendLeaveEventAndExit().Is(kSessionEnded));
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_TRUE(
      PrintedLine("Failed to send leave event: failed to send WebSocket message: broken pipe"));
  EXPECT_EQ(publisher->events.back(), "close");  // closed even after the failed leave event
}

TEST(ExitProcessTest, RemovesRegisteredFilesAndFlushesOutput) {
  auto dir =
      std::filesystem::temp_directory_path() / ("handlers-exit-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto secret = dir / "secret";
  EXPECT_EXIT(
      {
        std::ofstream(secret) << "key";
        new base::posix::FileRemovedAtExit(secret);  // owned until the process ends
        std::setvbuf(stderr, nullptr, _IOFBF, 1024);
        std::fputs("buffered last words", stderr);
        ExitProcess(0);
      },
      ::testing::ExitedWithCode(0), "buffered last words");
  EXPECT_FALSE(std::filesystem::exists(secret));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace handlers::testing

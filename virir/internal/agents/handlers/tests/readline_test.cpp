#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "virir/internal/agents/handlers/tests/handler_fixture.h"

namespace handlers::testing {
namespace {

// A terminal whose lines the test types.
class ScriptedLineEditor : public LineEditor {
 public:
  bool Reads() const override { return true; }
  base::Result<std::string> ReadLine(const base::Context& ctx) override {
    std::unique_lock lock(mutex_);
    reading_ = true;
    cv_.notify_all();
    bool typed = ctx.Wait(cv_, lock, [&] { return next_.has_value(); });
    reading_ = false;
    if (!typed) return std::unexpected(*ctx.Err());
    auto line = std::move(*next_);
    next_.reset();
    return line;
  }
  void RedrawIfReading() override {}

  void Type(base::Result<std::string> line) {
    {
      std::lock_guard lock(mutex_);
      next_ = std::move(line);
    }
    cv_.notify_all();
  }
  void WaitUntilReading() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return reading_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool reading_ = false;
  std::optional<base::Result<std::string>> next_;
};

using ReadlineTest = HandlerFixture;

TEST_F(ReadlineTest, QueuedUserMessageComesFirst) {
  IncomingMessage queued;
  queued.Text = "queued";
  state.queued_user_messages.push_back(queued);
  IncomingMessage turn;
  turn.Text = "from the phone";
  incoming->TryPush(turn);
  NullLineEditor editor;
  auto read = handler->CreateEnhancedReadline(context, editor);
  EXPECT_EQ(read()->Text, "queued");
  EXPECT_EQ(read()->Text, "from the phone");
}

TEST_F(ReadlineTest, TypedLineAndEditorErrorAreReturned) {
  ScriptedLineEditor editor;
  auto read = handler->CreateEnhancedReadline(base::Context(), editor);
  std::thread typist([&] {
    editor.WaitUntilReading();
    editor.Type(std::string("typed answer"));
  });
  auto line = read();
  typist.join();
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->Text, "typed answer");

  std::thread failing([&] {
    editor.WaitUntilReading();
    editor.Type(base::Fail("terminal closed"));
  });
  auto failed = read();
  failing.join();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "terminal closed");
}

TEST_F(ReadlineTest, ArrivalSignalTakesTheQueuedMessageWhileWaiting) {
  NullLineEditor editor;
  auto read = handler->CreateEnhancedReadline(base::Context(), editor);
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
      std::lock_guard lock(state.mutex);
      IncomingMessage queued;
      queued.Text = "steered";
      state.queued_user_messages.push_back(queued);
    }
    state.arrived->Offer();
  });
  auto message = read();
  sender.join();
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->Text, "steered");
}

TEST_F(ReadlineTest, IncomingTurnWhileWaitingAndContextEnd) {
  NullLineEditor editor;
  auto read = handler->CreateEnhancedReadline(base::Context(), editor);
  std::thread phone([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    IncomingMessage turn;
    turn.Text = "from the phone";
    incoming->TryPush(turn);
  });
  auto message = read();
  phone.join();
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->Text, "from the phone");

  auto ended =
      handler->CreateEnhancedReadline(context.WithTimeout(std::chrono::seconds(5)), editor);
  auto result = ended();
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().Is(base::kDeadlineExceeded));
}

}  // namespace
}  // namespace handlers::testing

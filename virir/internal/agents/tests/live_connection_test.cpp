#include "virir/internal/agents/live_connection.h"

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/wake_signal.h"
#include "virir/internal/networking/zeru/access_token.h"

namespace agents {
namespace {

using namespace std::chrono_literals;

// A live channel whose Connect fails a scripted number of times and whose connection task is
// the test's; the connections themselves are real (never dialled).
class FakeChannel final : public LiveChannel {
 public:
  using Handle =
      std::function<base::Result<void>(const base::Context&, networking::ReadySignal& ready)>;

  explicit FakeChannel(const base::Context& clock_ctx) : clock_ctx_(clock_ctx) {}

  base::Result<std::shared_ptr<networking::WebSocketConnection>> Connect(
      const base::Context& ctx, std::string scheme, std::string host, std::string path) override {
    {
      std::lock_guard lock(mutex_);
      attempts_.push_back(clock_ctx_.clock().Now());
      if (failures_ > 0) {
        --failures_;
        return base::Fail("WebSocket connection failed: dial tcp: connection refused");
      }
    }
    return service_.Connect(ctx, std::move(scheme), std::move(host), std::move(path));
  }

  base::Result<void> HandleConnection(const base::Context& ctx, networking::WebSocketConnection&,
                                      const std::string&, const entities::WorkflowChannelUser&,
                                      networking::MessageHandler,
                                      std::shared_ptr<networking::ReadySignal> ready) override {
    return handle_(ctx, *ready);
  }

  void FailConnects(int n) { failures_ = n; }
  void OnHandle(Handle handle) { handle_ = std::move(handle); }
  std::vector<base::Clock::TimePoint> attempts() {
    std::lock_guard lock(mutex_);
    return attempts_;
  }

 private:
  base::Context clock_ctx_;
  networking::WebSocketService service_{
      grpc::CreateChannel("127.0.0.1:1", grpc::InsecureChannelCredentials()),
      std::make_shared<zeru::AccessToken>("t"), nullptr};
  std::mutex mutex_;
  int failures_ = 0;
  std::vector<base::Clock::TimePoint> attempts_;
  Handle handle_ = [](const base::Context& ctx, networking::ReadySignal& ready) {
    ready.Close();
    base::WakeSignal never;
    never.Wait(ctx);
    return base::Result<void>(std::unexpected(*ctx.Err()));
  };
};

class LiveConnectionTest : public ::testing::Test {
 protected:
  LiveConnectionOptions Options() {
    LiveConnectionOptions options;
    options.scheme = "ws";
    options.host = "127.0.0.1:1";
    options.user_id = "u1";
    options.channel_user.ID = "agent";
    options.print = [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    };
    options.on_ready = [this](const std::shared_ptr<networking::WebSocketConnection>& connection,
                              const std::string& subject) {
      std::lock_guard lock(mutex_);
      ready_connection_ = connection;
      subject_ = subject;
    };
    options.cancel_run = [this] {
      ++run_cancels_;
      cancel_run_();
    };
    return options;
  }

  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  // Ten times real time: the 15 s of pauses take 1.5 s, the 30 s limit 3 s, which a loaded
  // machine still leaves to the steps that must come first.
  base::Context clock_ctx_{std::make_shared<base::ScaledClock>(10.0)};
  base::Context::Cancellable run_ = clock_ctx_.WithCancel();
  std::function<void()> cancel_run_ = run_.cancel;
  FakeChannel channel_{clock_ctx_};
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::shared_ptr<networking::WebSocketConnection> ready_connection_;
  std::string subject_;
  std::atomic<int> run_cancels_ = 0;
};

TEST_F(LiveConnectionTest, RetriesFourTimesWithDoublingPausesThenGetsReady) {
  channel_.FailConnects(4);
  LiveConnection live(channel_, Options());
  auto connected = live.Connect(run_.context);
  ASSERT_TRUE(connected) << connected.error().message();

  const auto attempts = channel_.attempts();
  ASSERT_EQ(attempts.size(), 5u);
  const std::chrono::seconds pauses[] = {1s, 2s, 4s, 8s};
  for (int i = 0; i < 4; ++i) EXPECT_GE(attempts[i + 1] - attempts[i], pauses[i]) << i;
  const std::vector<std::string> want = {
      "WebSocket connection failed: WebSocket connection failed: dial tcp: connection refused; "
      "retrying in 1s...\n",
      "WebSocket connection failed: WebSocket connection failed: dial tcp: connection refused; "
      "retrying in 2s...\n",
      "WebSocket connection failed: WebSocket connection failed: dial tcp: connection refused; "
      "retrying in 4s...\n",
      "WebSocket connection failed: WebSocket connection failed: dial tcp: connection refused; "
      "retrying in 8s...\n",
  };
  EXPECT_EQ(Lines(), want);
  std::lock_guard lock(mutex_);
  EXPECT_TRUE(ready_connection_);
  EXPECT_EQ(subject_, "user.u1.workflows");
}

TEST_F(LiveConnectionTest, AFifthFailureEndsWithoutASixthWait) {
  channel_.FailConnects(5);
  LiveConnection live(channel_, Options());
  auto connected = live.Connect(run_.context);
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error().message(),
            "failed to connect to WebSocket after 5 attempts: WebSocket connection failed: dial "
            "tcp: connection refused");
  EXPECT_EQ(channel_.attempts().size(), 5u);
  // Four pauses (1, 2, 4 and 8 s), none after the last attempt.
  EXPECT_EQ(Lines().size(), 4u);
}

TEST_F(LiveConnectionTest, ARunThatEndsDuringAPauseEndsTheConnecting) {
  channel_.FailConnects(5);
  LiveConnection live(channel_, Options());
  auto connected = live.Connect(run_.context.WithTimeout(2500ms));
  ASSERT_FALSE(connected);
  EXPECT_TRUE(connected.error().Is(base::kDeadlineExceeded)) << connected.error().message();
  EXPECT_EQ(channel_.attempts().size(), 2u);
}

TEST_F(LiveConnectionTest, NoSignInWithinThirtySecondsEndsTheSetup) {
  std::atomic<bool> task_ended = false;
  channel_.OnHandle([&](const base::Context& ctx, networking::ReadySignal&) {
    base::WakeSignal never;
    never.Wait(ctx);  // signs in never; ends only when cancelled
    task_ended = true;
    return base::Result<void>(std::unexpected(*ctx.Err()));
  });
  {
    LiveConnection live(channel_, Options());
    const auto start = clock_ctx_.clock().Now();
    auto connected = live.Connect(run_.context);
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error().message(),
              "WebSocket setup timed out before authentication and subscription");
    EXPECT_GE(clock_ctx_.clock().Now() - start, 30s);
  }
  EXPECT_TRUE(task_ended);  // cancelled, not left running
  EXPECT_FALSE(run_.context.Done());
  std::lock_guard lock(mutex_);
  EXPECT_FALSE(ready_connection_);
}

TEST_F(LiveConnectionTest, AConnectionTaskThatFailsBeforeSignInFailsTheSetup) {
  channel_.OnHandle([](const base::Context&, networking::ReadySignal&) {
    return base::Result<void>(base::Fail("GenerateJWT failed: unauthenticated"));
  });
  LiveConnection live(channel_, Options());
  auto connected = live.Connect(run_.context);
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error().message(),
            "WebSocket setup failed: GenerateJWT failed: unauthenticated");

  // A clean end before sign-in is a failure too, with a text of its own.
  channel_.OnHandle(
      [](const base::Context&, networking::ReadySignal&) { return base::Result<void>(); });
  LiveConnection clean(channel_, Options());
  connected = clean.Connect(run_.context);
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error().message(), "WebSocket setup failed: connection ended before sign-in");
}

TEST_F(LiveConnectionTest, TheWatcherCancelsTheRunWhenTheConnectionEndsWithAnError) {
  base::WakeSignal drop;
  channel_.OnHandle([&](const base::Context& ctx, networking::ReadySignal& ready) {
    ready.Close();
    if (!drop.Wait(ctx)) return base::Result<void>(std::unexpected(*ctx.Err()));
    return base::Result<void>(base::Fail("read: connection reset\nby peer"));
  });
  LiveConnection live(channel_, Options());
  ASSERT_TRUE(live.Connect(run_.context));
  EXPECT_FALSE(run_.context.Done());

  drop.Notify();
  base::WakeSignal never;
  never.Wait(run_.context.WithTimeout(200s));  // 20 real seconds at most
  EXPECT_TRUE(run_.context.Done());
  EXPECT_EQ(run_cancels_.load(), 1);
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  // One safe line: the error's line feed does not split it.
  EXPECT_EQ(lines[0],
            "WebSocket connection error: read: connection reset\xEF\xBF\xBD"
            "by peer\n");
}

TEST_F(LiveConnectionTest, ACleanEndOfTheConnectionLeavesTheRunAlone) {
  base::WakeSignal drop;
  channel_.OnHandle([&](const base::Context& ctx, networking::ReadySignal& ready) {
    ready.Close();
    drop.Wait(ctx);
    return base::Result<void>();
  });
  {
    LiveConnection live(channel_, Options());
    ASSERT_TRUE(live.Connect(run_.context));
    drop.Notify();
  }  // joins the connection task and the watcher
  EXPECT_FALSE(run_.context.Done());
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
}  // namespace agents

// Against the real message server of the local environment, on the fixed port 6000 (runs in a
// network namespace of its own).

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pubsub/v1/pubsub_types.pb.h"
#include "testkit/local_stack.h"
#include "testkit/nats_server.h"
#include "users/v1/users_api.pb.h"
#include "virir/internal/networking/websocket_service.h"
#include "virir/internal/networking/zeru/content_sealing.h"

namespace networking {
namespace {

using namespace std::chrono_literals;
namespace pv = pubsub::v1;

constexpr std::string_view kSubject = "user.u1.workflows";

entities::WorkflowChannelUser Agent() {
  entities::WorkflowChannelUser agent;
  agent.ID = "01JAGENT0000000000000000AA";
  agent.Name = "Release notes";
  agent.LastSeen = entities::Time::FromUnix(1767225600);
  return agent;
}

pv::ChannelEvent PeerEvent(std::string id) {
  pv::ChannelEvent event;
  event.set_id(std::move(id));
  event.mutable_join_channel_event()->set_user_id("01JPHONE00000000000000000P");
  return event;
}

class Delivered {
 public:
  MessageHandler Handler() {
    return [this](const base::Context&, const pv::ChannelEvent& event, const std::string&) {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
      cv_.notify_all();
    };
  }
  // Waits for an event with `id`, or, for an empty id, for the `n`th of this agent's joins.
  bool WaitFor(std::string_view id, int n = 1, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] {
      int seen = 0;
      for (const auto& event : events_) {
        if (!id.empty() && event.id() == id) return true;
        if (id.empty() && event.has_join_channel_event() &&
            event.join_channel_event().user_id() == Agent().ID && ++seen >= n) {
          return true;
        }
      }
      return false;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<pv::ChannelEvent> events_;
};

class LiveStackTest : public ::testing::Test {
 protected:
  LiveStackTest() : ctx_(std::make_shared<base::ScaledClock>(100.0)) {
    WebSocketService::Options options;
    options.print = [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    };
    // The dial's and the writes' own limits must not fire on a busy machine at this speed.
    options.dial.handshake_timeout = std::chrono::hours(1);
    options.dial.write_timeout = std::chrono::hours(1);
    service_ = std::make_unique<WebSocketService>(stack_.ConnectApi(), token_, nullptr, options);
  }

  ~LiveStackTest() override {
    if (run_.valid()) {
      cancel_();
      run_.wait();
    }
  }

  void Run() {
    auto connection = service_->Connect(ctx_, "ws", "localhost:6000", "/ws");
    ASSERT_TRUE(connection) << connection.error().message();
    connection_ = *connection;
    auto [run_ctx, cancel] = ctx_.WithCancel();
    cancel_ = cancel;
    run_ = std::async(std::launch::async, [this, run_ctx] {
      return service_->HandleConnection(run_ctx, *connection_, "u1", Agent(), delivered_.Handler(),
                                        ready_);
    });
  }

  base::Result<void> Result() {
    if (run_.wait_for(30s) != std::future_status::ready) {
      ADD_FAILURE() << "HandleConnection did not return";
      cancel_();
    }
    return run_.get();
  }

  // A second member that listens on the account subject.
  std::unique_ptr<testkit::NatsTestClient> Peer() {
    auto peer = stack_.ConnectWebSocketClient();
    EXPECT_TRUE(peer) << peer.error().message();
    if (!peer) return nullptr;
    EXPECT_TRUE((*peer)->Subscribe(kSubject));
    EXPECT_TRUE((*peer)->Flush());
    return std::move(*peer);
  }

  static std::optional<pv::ChannelEvent> NextEvent(testkit::NatsTestClient& peer) {
    auto message = peer.NextMessage(20s);
    EXPECT_TRUE(message) << message.error().message();
    if (!message) return std::nullopt;
    EXPECT_EQ(message->subject, kSubject);
    pv::ChannelEvent event;
    if (!event.ParseFromString(message->payload)) return std::nullopt;
    return event;
  }

  testkit::LocalStack stack_;
  base::Context ctx_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::shared_ptr<zeru::AccessToken> token_ =
      std::make_shared<zeru::AccessToken>(std::string(testkit::FakeApiServer::kToken));
  std::unique_ptr<WebSocketService> service_;
  std::shared_ptr<WebSocketConnection> connection_;
  std::shared_ptr<ReadySignal> ready_ = std::make_shared<ReadySignal>();
  Delivered delivered_;
  std::function<void()> cancel_;
  std::future<base::Result<void>> run_;
};

TEST_F(LiveStackTest, SignsInJoinsAndExchangesEventsWithAnotherMember) {
  auto peer = Peer();
  ASSERT_TRUE(peer);
  Run();
  ASSERT_TRUE(ready_->Wait(ctx_.WithTimeout(1h)));

  const auto join = NextEvent(*peer);
  ASSERT_TRUE(join);
  ASSERT_TRUE(join->has_join_channel_event());
  EXPECT_EQ(join->join_channel_event().user().id(), Agent().ID);
  EXPECT_EQ(join->join_channel_event().user().status(), pv::CHANNEL_USER_STATUS_ONLINE);

  ASSERT_TRUE(peer->Publish(kSubject, PeerEvent("from-phone").SerializeAsString()));
  EXPECT_TRUE(delivered_.WaitFor("from-phone"));

  ASSERT_TRUE(service_->publishProtobufMessage(ctx_, *connection_, std::string(kSubject),
                                               PeerEvent("from-agent")));
  std::optional<pv::ChannelEvent> published = NextEvent(*peer);
  if (published && published->id() == "from-phone") published = NextEvent(*peer);  // its echo
  ASSERT_TRUE(published);
  EXPECT_EQ(published->id(), "from-agent");
}

TEST_F(LiveStackTest, AWrongSeedEndsWithTheServersAuthorizationViolation) {
  stack_.api().Reset(testkit::kGenerateJwtPath);
  const testkit::NatsUserCredentials user = stack_.nats().NewUser();
  const testkit::NatsUserCredentials other = stack_.nats().NewUser();
  users::v1::GenerateJWTResponse response;
  response.set_jwt(user.jwt);
  response.set_seed(other.seed);  // signs the nonce with a key the JWT does not name
  stack_.api().Reply(testkit::kGenerateJwtPath, response);
  Run();
  const auto result = Result();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "NATS error: -ERR 'Authorization Violation'");
  EXPECT_TRUE(result.error().Is(ErrNATS));
  EXPECT_FALSE(ready_->Closed());
}

TEST_F(LiveStackTest, SignsInAgainAfterTheServerRestarts) {
  Run();
  ASSERT_TRUE(ready_->Wait(ctx_.WithTimeout(1h)));
  ASSERT_TRUE(delivered_.WaitFor("", 1));
  stack_.nats().Restart();
  // Every sign-in hands the session its own join event; the second one comes from the
  // restarted server's connection.
  ASSERT_TRUE(delivered_.WaitFor("", 2, 60s));
  auto peer = Peer();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(peer->Publish(kSubject, PeerEvent("after-restart").SerializeAsString()));
  EXPECT_TRUE(delivered_.WaitFor("after-restart"));
  EXPECT_GE(stack_.api().CallsTo(testkit::kGenerateJwtPath).size(), 2u);
}

TEST_F(LiveStackTest, AnInterruptLeavesAndCloses) {
  auto peer = Peer();
  ASSERT_TRUE(peer);
  Run();
  ASSERT_TRUE(ready_->Wait(ctx_.WithTimeout(1h)));
  ASSERT_TRUE(NextEvent(*peer));  // the join
  EXPECT_TRUE(RouteInterrupt());
  const auto leave = NextEvent(*peer);
  ASSERT_TRUE(leave);
  ASSERT_TRUE(leave->has_leave_channel_event());
  EXPECT_EQ(leave->leave_channel_event().user().id(), Agent().ID);
  EXPECT_EQ(leave->leave_channel_event().user().status(), pv::CHANNEL_USER_STATUS_OFFLINE);
  EXPECT_TRUE(Result().has_value());
}

}  // namespace
}  // namespace networking

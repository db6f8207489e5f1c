// The handler on a real live channel: the local environment's message server on the fixed port
// 6000 (the test runs in a network namespace of its own), with a second member playing the
// user's phone.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "pubsub/v1/pubsub_types.pb.h"
#include "testkit/local_stack.h"
#include "virir/internal/agents/handlers/handler.h"
#include "virir/internal/agents/handlers/tests/handler_fixture.h"
#include "virir/internal/networking/websocket_service.h"
#include "virir/internal/networking/zeru/access_token.h"

namespace handlers::testing {
namespace {

using namespace std::chrono_literals;
namespace pv = pubsub::v1;

constexpr char kSubject[] = "user.u1.workflows";

entities::WorkflowChannelUser Agent() {
  entities::WorkflowChannelUser agent;
  agent.ID = "01JAGENT0000000000000000AA";
  agent.Name = "Release notes";
  agent.DeviceType = entities::DeviceType::kVirir;
  return agent;
}

class LiveChannelTest : public ::testing::Test {
 protected:
  LiveChannelTest() : ctx_(std::make_shared<base::ScaledClock>(100.0)) {
    networking::WebSocketService::Options options;
    options.print = [](std::string_view) {};
    options.dial.handshake_timeout = std::chrono::hours(1);
    options.dial.write_timeout = std::chrono::hours(1);
    service_ = std::make_unique<networking::WebSocketService>(stack_.ConnectApi(), token_, nullptr,
                                                              options);
    state_.workflow = HandlerFixture::TwoToolWorkflow();
    state_.step_id = "s1";
  }

  ~LiveChannelTest() override {
    if (run_.valid()) {
      cancel_();
      run_.wait();
    }
  }

  // Signs the agent in with the handler receiving every event.
  void Run() {
    auto connection = service_->Connect(ctx_, "ws", "localhost:6000", "/ws");
    ASSERT_TRUE(connection) << connection.error().message();
    connection_ = *connection;
    state_.live = {connection_, kSubject};
    HandlerOptions options;
    options.print = [](std::string_view) {};
    options.exit = [this](int status) { exit_status_.set_value(status); };
    handler_ = NewHandler(service_.get(), nullptr, Agent(), state_, std::move(options));
    auto [run_ctx, cancel] = ctx_.WithCancel();
    cancel_ = cancel;
    run_ = std::async(std::launch::async, [this, run_ctx] {
      return service_->HandleConnection(
          run_ctx, *connection_, "u1", Agent(),
          [this](const base::Context&, const pv::ChannelEvent& event, const std::string&) {
            handler_->HandleWebSocketMessage(event, nullptr);
          },
          ready_);
    });
    ASSERT_TRUE(ready_->Wait(ctx_.WithTimeout(1h)));
  }

  std::unique_ptr<testkit::NatsTestClient> Phone() {
    auto peer = stack_.ConnectWebSocketClient();
    EXPECT_TRUE(peer) << peer.error().message();
    if (!peer) return nullptr;
    EXPECT_TRUE((*peer)->Subscribe(kSubject));
    EXPECT_TRUE((*peer)->Flush());
    return std::move(*peer);
  }

  // The next event the agent published that `matches`.
  static std::optional<pv::ChannelEvent> NextFromAgent(
      testkit::NatsTestClient& phone, const std::function<bool(const pv::ChannelEvent&)>& matches) {
    for (int i = 0; i < 20; ++i) {
      auto message = phone.NextMessage(20s);
      if (!message) return std::nullopt;
      pv::ChannelEvent event;
      if (event.ParseFromString(message->payload) && matches(event)) return event;
    }
    return std::nullopt;
  }

  static pv::ChannelEvent FromPhone() {
    pv::ChannelEvent event;
    event.set_id("from-phone");
    auto* from = event.mutable_message()->mutable_from();
    from->set_id("phone");
    from->set_device_type(pv::DEVICE_TYPE_MOBILE);
    return event;
  }

  testkit::LocalStack stack_;
  base::Context ctx_;
  std::shared_ptr<zeru::AccessToken> token_ =
      std::make_shared<zeru::AccessToken>(std::string(testkit::FakeApiServer::kToken));
  std::unique_ptr<networking::WebSocketService> service_;
  std::shared_ptr<networking::WebSocketConnection> connection_;
  std::shared_ptr<networking::ReadySignal> ready_ = std::make_shared<networking::ReadySignal>();
  FakeVirirState state_;
  std::promise<int> exit_status_;
  std::unique_ptr<Handler> handler_;
  std::function<void()> cancel_;
  std::future<base::Result<void>> run_;
};

TEST_F(LiveChannelTest, TransformResultGoesToTheRequesterAndTerminateLeaves) {
  auto phone = Phone();
  ASSERT_TRUE(phone);
  Run();

  pv::ChannelEvent request = FromPhone();
  auto* intent = request.mutable_message()->mutable_voice_input_transform_request_intent();
  intent->set_request_id("r1");
  intent->set_workflow_id("w1");
  intent->set_history_id("H1");
  intent->set_transcript("hello");
  ASSERT_TRUE(phone->Publish(kSubject, request.SerializeAsString()));
  auto result = NextFromAgent(*phone, [](const pv::ChannelEvent& event) {
    return event.message().has_voice_input_transform_result_intent();
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->message().from().id(), Agent().ID);
  EXPECT_EQ(result->message().from().device_type(), pv::DEVICE_TYPE_VIRIR);
  const auto& answer = result->message().voice_input_transform_result_intent();
  EXPECT_EQ(answer.request_id(), "r1");
  EXPECT_EQ(answer.transformed_text(), "transformed: hello");
  EXPECT_EQ(answer.target_channel_user_id(), "phone");

  pv::ChannelEvent terminate = FromPhone();
  terminate.mutable_message()->mutable_terminate_session_intent()->set_history_id("H1");
  ASSERT_TRUE(phone->Publish(kSubject, terminate.SerializeAsString()));
  auto leave = NextFromAgent(
      *phone, [](const pv::ChannelEvent& event) { return event.has_leave_channel_event(); });
  ASSERT_TRUE(leave);
  EXPECT_EQ(leave->leave_channel_event().user().id(), Agent().ID);
  auto exited = exit_status_.get_future();
  ASSERT_EQ(exited.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(exited.get(), 0);
  EXPECT_EQ(state_.persisted, std::vector<bool>{true});
}

}  // namespace
}  // namespace handlers::testing

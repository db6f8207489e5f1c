// The device channel against the real message server of the local environment, on the fixed
// port 6000 (runs in a network namespace of its own), with a second member played by a test
// client.

#include "virir/internal/appdevices/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>

#include "testkit/local_stack.h"
#include "users/v1/users_api.pb.h"

namespace appdevices {
namespace {

using namespace std::chrono_literals;
namespace pv = pubsub::v1;

// Debian's c-ares leaks a few bytes per lookup of "localhost"; the native resolver does not.
[[maybe_unused]] const bool native_resolver = setenv("GRPC_DNS_RESOLVER", "native", 0) == 0;

constexpr std::string_view kSubject = "user.u1.workflows";
constexpr std::string_view kGetMe = "/users.v1.UsersAPI/GetMe";

pv::WorkflowChannelUser Phone(std::string id = "phone-1") {
  pv::WorkflowChannelUser phone;
  phone.set_id(std::move(id));
  phone.set_name("Anna's iPhone");
  phone.set_device_type(pv::DEVICE_TYPE_MOBILE);
  phone.set_status(pv::CHANNEL_USER_STATUS_ONLINE);
  return phone;
}

std::string EventOf(pv::ChannelMessage message, std::string id) {
  pv::ChannelEvent event;
  event.set_id(std::move(id));
  *event.mutable_message() = std::move(message);
  return event.SerializeAsString();
}

std::string RollCallAnswer(const pv::WorkflowChannelUser& user, std::string history_id,
                           std::string event_id) {
  pv::ChannelMessage message;
  *message.mutable_from() = user;
  *message.mutable_attendance_response_intent()->mutable_user() = user;
  message.mutable_attendance_response_intent()->set_history_id(std::move(history_id));
  return EventOf(std::move(message), std::move(event_id));
}

std::string ActionResult(std::string request_id, pv::ClientActionResultStatus status) {
  pv::ChannelMessage message;
  *message.mutable_from() = Phone();
  auto* result = message.mutable_client_action_result_intent();
  result->set_request_id(std::move(request_id));
  result->set_target_channel_user_id("phone-1");
  result->set_status(status);
  return EventOf(std::move(message), "result-" + result->request_id());
}

class ChannelTest : public ::testing::Test {
 protected:
  ChannelTest() {
    users::v1::GetMeResponse me;
    me.mutable_user()->set_id("u1");
    stack_.api().Reply(kGetMe, me);
    networking::Manager::Dependencies dependencies;
    dependencies.request_keyring = [](const base::Context&) -> base::Result<std::string> {
      return base::Fail("no keyring in this test");
    };
    auto manager = networking::NewManager(
        networking::NewConfig("direri-api", std::string(testkit::FakeApiServer::kToken), "",
                              "local", ""),
        dependencies);
    EXPECT_TRUE(manager) << manager.error().message();
    manager_ = std::move(*manager);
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

  // The next channel message the peer hears that `wanted` accepts (its own echoes are skipped).
  static std::optional<pv::ChannelEvent> NextFromChannel(
      testkit::NatsTestClient& peer, const std::function<bool(const pv::ChannelEvent&)>& wanted) {
    for (int i = 0; i < 20; ++i) {
      auto message = peer.NextMessage(20s);
      if (!message) return std::nullopt;
      pv::ChannelEvent event;
      if (event.ParseFromString(message->payload) && wanted(event)) return event;
    }
    return std::nullopt;
  }

  std::unique_ptr<Channel> Join() {
    auto channel = Connect(real_, *manager_, "open-session");
    EXPECT_TRUE(channel) << channel.error().message();
    return channel ? std::move(*channel) : nullptr;
  }

  testkit::LocalStack stack_;
  std::unique_ptr<networking::Manager> manager_;
  const base::Context real_;
};

TEST_F(ChannelTest, ARollCallCollectsTheFirstAnswerOfEachMember) {
  auto peer = Peer();
  ASSERT_TRUE(peer);
  auto channel = Join();
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->subject(), kSubject);
  EXPECT_EQ(channel->me().name(), "open-session");
  EXPECT_EQ(channel->me().id().size(), 36u);
  EXPECT_EQ(channel->me().device_type(), pv::DEVICE_TYPE_UNSPECIFIED);
  EXPECT_EQ(channel->me().status(), pv::CHANNEL_USER_STATUS_ONLINE);

  // The phone answers the roll call twice, a member without id answers once, and a second app
  // answers after a message that is no answer.
  auto answering = std::async(std::launch::async, [&] {
    auto request = NextFromChannel(
        *peer, [](const auto& e) { return e.message().has_attendance_request_intent(); });
    if (!request) return std::optional<pv::ChannelEvent>();
    const pv::WorkflowChannelUser phone = Phone();
    pv::WorkflowChannelUser mac = Phone("mac-1");
    mac.set_device_type(pv::DEVICE_TYPE_WORKSTATION);
    pv::ChannelMessage other;
    *other.mutable_from() = mac;
    other.mutable_session_error_intent()->set_error_message("not an answer");
    EXPECT_TRUE(peer->Publish(kSubject, RollCallAnswer(phone, "h1", "a1")));
    EXPECT_TRUE(peer->Publish(kSubject, RollCallAnswer(phone, "h2", "a2")));
    EXPECT_TRUE(peer->Publish(kSubject, RollCallAnswer(Phone(""), "h3", "a3")));
    EXPECT_TRUE(peer->Publish(kSubject, EventOf(other, "o1")));
    EXPECT_TRUE(peer->Publish(kSubject, RollCallAnswer(mac, "", "a4")));
    return request;
  });

  // Answers take milliseconds; the wait of two seconds leaves room on a busy machine.
  const base::Context ctx(std::make_shared<base::ScaledClock>(10.0));
  auto answers = channel->RollCall(ctx, 20s);
  ASSERT_TRUE(answers) << answers.error().message();
  ASSERT_EQ(answers->size(), 2u);
  EXPECT_EQ((*answers)[0].user().id(), "phone-1");
  EXPECT_EQ((*answers)[0].history_id(), "h1");
  EXPECT_EQ((*answers)[1].user().id(), "mac-1");

  const std::optional<pv::ChannelEvent> request = answering.get();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->id().size(), 36u);
  EXPECT_NE(request->id(), channel->me().id());
  EXPECT_EQ(request->message().from().id(), channel->me().id());
  EXPECT_EQ(request->message().attendance_request_intent().user().id(), channel->me().id());
  EXPECT_EQ(request->message().attendance_request_intent().user().name(), "open-session");
  EXPECT_FALSE(request->message().has_sealed());
}

TEST_F(ChannelTest, WithNoAppOnlineTheRollCallEndsEmptyAfterItsWait) {
  auto channel = Join();
  ASSERT_TRUE(channel);
  const base::Context ctx(std::make_shared<base::ScaledClock>(1000.0));
  auto answers = channel->RollCall(ctx, 1500ms);
  ASSERT_TRUE(answers) << answers.error().message();
  EXPECT_TRUE(answers->empty());

  // The context's end is an error, not an empty list.
  auto [cancelled, cancel] = ctx.WithCancel();
  cancel();
  auto ended = channel->RollCall(cancelled, 1h);
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().message(), "context canceled");
}

TEST_F(ChannelTest, AClientActionWaitsForTheResultOfItsOwnRequest) {
  auto peer = Peer();
  ASSERT_TRUE(peer);
  auto channel = Join();
  ASSERT_TRUE(channel);

  auto answering = std::async(std::launch::async, [&] {
    auto request = NextFromChannel(
        *peer, [](const auto& e) { return e.message().has_client_action_intent(); });
    if (!request) return std::optional<pv::ChannelEvent>();
    const std::string id = request->message().client_action_intent().request_id();
    EXPECT_TRUE(peer->Publish(
        kSubject, ActionResult("someone-else", pv::CLIENT_ACTION_RESULT_STATUS_SUCCESS)));
    EXPECT_TRUE(peer->Publish(kSubject, ActionResult(id, pv::CLIENT_ACTION_RESULT_STATUS_DENIED)));
    return request;
  });

  pv::ClientActionIntent intent;
  intent.set_target_channel_user_id("phone-1");
  intent.set_request_id("chosen-by-the-caller");
  intent.mutable_open_session()->mutable_session()->set_history_id("h1");
  const base::Context ctx = real_.WithTimeout(60s);
  auto result = channel->RequestClientAction(ctx, intent);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->status(), pv::CLIENT_ACTION_RESULT_STATUS_DENIED);

  const std::optional<pv::ChannelEvent> request = answering.get();
  ASSERT_TRUE(request);
  const pv::ClientActionIntent& sent = request->message().client_action_intent();
  EXPECT_EQ(sent.request_id().size(), 36u);
  EXPECT_NE(sent.request_id(), "chosen-by-the-caller");
  EXPECT_EQ(result->request_id(), sent.request_id());
  EXPECT_EQ(sent.target_channel_user_id(), "phone-1");
  EXPECT_EQ(sent.open_session().session().history_id(), "h1");
  EXPECT_TRUE(sent.reply_public_key().empty());
  EXPECT_EQ(request->message().from().id(), channel->me().id());
}

TEST_F(ChannelTest, AClientActionThatNobodyAnswersEndsWithTheContext) {
  auto channel = Join();
  ASSERT_TRUE(channel);
  const base::Context ctx =
      base::Context(std::make_shared<base::ScaledClock>(1000.0)).WithTimeout(5s);
  pv::ClientActionIntent intent;
  intent.set_target_channel_user_id("phone-1");
  auto result = channel->RequestClientAction(ctx, intent);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "context deadline exceeded");
}

TEST_F(ChannelTest, ConnectFailures) {
  {
    stack_.api().Reset(kGetMe);
    stack_.api().Fail(kGetMe, grpc::StatusCode::UNAVAILABLE, "down");
    auto channel = Connect(real_, *manager_, "open-session");
    ASSERT_FALSE(channel);
    EXPECT_EQ(channel.error().message(),
              "could not get the signed-in user: GetMe: rpc error: code = Unavailable desc = down");
    stack_.api().Reset(kGetMe);
    stack_.api().Reply(kGetMe, users::v1::GetMeResponse());  // no user
    channel = Connect(real_, *manager_, "open-session");
    ASSERT_FALSE(channel);
    EXPECT_TRUE(channel.error().message().starts_with("could not get the signed-in user: "))
        << channel.error().message();
    users::v1::GetMeResponse me;
    me.mutable_user()->set_id("u1");
    stack_.api().Reset(kGetMe);
    stack_.api().Reply(kGetMe, me);
  }
  stack_.api().Reset(testkit::kGenerateJwtPath);
  users::v1::GenerateJWTResponse short_seed;
  short_seed.set_jwt("jwt");
  short_seed.set_seed(std::string(31, 's'));
  stack_.api().Reply(testkit::kGenerateJwtPath, short_seed);
  auto channel = Connect(real_, *manager_, "open-session");
  ASSERT_FALSE(channel);
  EXPECT_EQ(channel.error().message(), "channel credentials have a 31-byte seed, want 32");

  // A key the JWT does not name: the server refuses the sign-in.
  stack_.api().Reset(testkit::kGenerateJwtPath);
  users::v1::GenerateJWTResponse wrong_key;
  wrong_key.set_jwt(stack_.nats().NewUser().jwt);
  wrong_key.set_seed(stack_.nats().NewUser().seed);
  stack_.api().Reply(testkit::kGenerateJwtPath, wrong_key);
  channel = Connect(real_, *manager_, "open-session");
  ASSERT_FALSE(channel);
  EXPECT_EQ(channel.error().message(),
            "could not connect to ws://localhost:6000/ws: -ERR 'Authorization Violation'");

  stack_.api().Reset(testkit::kGenerateJwtPath);
  stack_.api().Fail(testkit::kGenerateJwtPath, grpc::StatusCode::PERMISSION_DENIED, "no");
  channel = Connect(real_, *manager_, "open-session");
  ASSERT_FALSE(channel);
  EXPECT_EQ(channel.error().message(),
            "could not get channel credentials: GenerateJWT failed: rpc error: code = "
            "PermissionDenied desc = no");
}

TEST_F(ChannelTest, AfterCloseNothingMoreIsPublished) {
  auto channel = Join();
  ASSERT_TRUE(channel);
  channel->Close();
  auto answers = channel->RollCall(real_, 1ms);
  ASSERT_FALSE(answers);
  EXPECT_TRUE(answers.error().message().starts_with("could not ask who is online: "))
      << answers.error().message();
}

}  // namespace
}  // namespace appdevices

// Session notifications against the local environment on the fixed port 6000: the fake API
// records the pushes, a second member hears the live intents.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "histories/v1/histories_api.pb.h"
#include "notifications/v1/notifications_api.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "testkit/local_stack.h"
#include "users/v1/content_encryption.pb.h"
#include "virir/internal/networking/manager.h"
#include "virir/internal/networking/session_notifications.h"
#include "virir/internal/networking/websocket_service.h"

namespace networking {
namespace {

using namespace std::chrono_literals;
namespace pv = pubsub::v1;
namespace nv = notifications::v1;

// Debian's c-ares leaks a few bytes per lookup of "localhost"; the native resolver does not.
[[maybe_unused]] const bool native_resolver = setenv("GRPC_DNS_RESOLVER", "native", 0) == 0;

constexpr std::string_view kSend = "/notifications.v1.NotificationsAPI/SendSessionNotification";
constexpr std::string_view kResolve =
    "/notifications.v1.NotificationsAPI/ResolveSessionNotifications";
constexpr std::string_view kGetHistory = "/histories.v1.HistoriesAPI/GetHistory";

entities::WorkflowChannelUser Member(std::string id, entities::DeviceType type,
                                     entities::ChannelUserStatus status, std::string viewing = "") {
  entities::WorkflowChannelUser user;
  user.ID = std::move(id);
  user.DeviceType = type;
  user.Status = status;
  user.ViewingHistoryID = std::move(viewing);
  return user;
}

constexpr auto kPhone = entities::DeviceType::kMobile;
constexpr auto kMac = entities::DeviceType::kDesktop;
constexpr auto kAgent = entities::DeviceType::kVirir;
constexpr auto kOnline = entities::ChannelUserStatus::kOnline;
constexpr auto kAway = entities::ChannelUserStatus::kAway;

pv::WorkflowChannelUser AgentProto() {
  pv::WorkflowChannelUser agent;
  agent.set_id("01JAGENT0000000000000000AA");
  agent.set_name("Release notes");
  agent.set_device_type(pv::DEVICE_TYPE_VIRIR);
  return agent;
}

pv::SessionNotification Notification(
    std::string history_id,
    pv::SessionNotificationKind kind = pv::SESSION_NOTIFICATION_KIND_NEED_INPUT) {
  pv::SessionNotification notification;
  notification.set_kind(kind);
  notification.mutable_session()->set_kind(pv::VIRIR_SESSION_KIND_WORKFLOW);
  notification.mutable_session()->set_history_id(history_id);
  notification.set_title("\x1b[1mRelease notes\x1b[0m | " +
                         history_id.substr(history_id.size() > 4 ? history_id.size() - 4 : 0));
  notification.set_subtitle("Step \x1b[32m2\x1b[0m");
  notification.set_body("Which branch should I use?");
  notification.mutable_workflow_input()->set_step_id("s2");
  return notification;
}

class NotificationsTest : public ::testing::Test {
 protected:
  // Pushes run against the real clock (their 15-second limit must not fire on a busy machine);
  // `ctx_` runs a thousand times faster for the push that hangs.
  NotificationsTest() : ctx_(std::make_shared<base::ScaledClock>(1000.0)) {
    Manager::Dependencies dependencies;
    dependencies.request_keyring = [](const base::Context&) -> base::Result<std::string> {
      users::v1::ContentKeyring keyring;
      auto* key = keyring.add_keys();
      key->set_epoch(1);
      key->set_key(std::string(32, 'k'));
      return keyring.SerializeAsString();
    };
    dependencies.clock = ctx_.shared_clock();
    dependencies.log = [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      log_.emplace_back(line);
    };
    auto manager =
        NewManager(NewConfig("direri-agent-test", std::string(testkit::FakeApiServer::kToken), "u1",
                             "local", ""),
                   dependencies);
    EXPECT_TRUE(manager) << manager.error().message();
    manager_ = std::move(*manager);
  }

  ~NotificationsTest() override {
    if (run_.valid()) {
      cancel_();
      run_.wait();
    }
  }

  std::vector<nv::SendSessionNotificationRequest> Pushes() {
    std::vector<nv::SendSessionNotificationRequest> pushes;
    for (const auto& call : stack_.api().CallsTo(kSend)) {
      pushes.push_back(static_cast<const nv::SendSessionNotificationRequest&>(*call.request));
    }
    return pushes;
  }

  std::vector<std::string> Log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

  // The manager's live connection for the agent of history "h-live", signed in.
  WebSocketConnection& SignIn() {
    auto connection = manager_->GetWebSocketService().Connect(real_, "ws", "localhost:6000", "/ws");
    EXPECT_TRUE(connection) << connection.error().message();
    connection_ = *connection;
    entities::WorkflowChannelUser agent;
    agent.ID = AgentProto().id();
    agent.Name = AgentProto().name();
    agent.HistoryID = "h-live";
    auto [run_ctx, cancel] = real_.WithCancel();
    cancel_ = cancel;
    run_ = std::async(std::launch::async, [this, run_ctx, agent] {
      return manager_->GetWebSocketService().HandleConnection(run_ctx, *connection_, "u1", agent,
                                                              nullptr, ready_);
    });
    EXPECT_TRUE(ready_->Wait(real_.WithTimeout(30s)));
    return *connection_;
  }

  testkit::LocalStack stack_;
  base::Context ctx_;
  const base::Context real_;
  std::unique_ptr<Manager> manager_;
  std::mutex mutex_;
  std::vector<std::string> log_;
  std::shared_ptr<WebSocketConnection> connection_;
  std::shared_ptr<ReadySignal> ready_ = std::make_shared<ReadySignal>();
  std::function<void()> cancel_;
  std::future<base::Result<void>> run_;
};

TEST(SessionNotificationTitleTest, TailTrimAndJoin) {
  EXPECT_EQ(SessionNotificationTitle("01JHISTORYABCD", "Release notes"), "Release notes | ABCD");
  EXPECT_EQ(SessionNotificationTitle("01JH", "   "), "01JH");
  EXPECT_EQ(SessionNotificationTitle("", "", " "), "");
  EXPECT_EQ(SessionNotificationTitle("h-123456", " Claude Code ", "", "api"),
            "Claude Code | api | 3456");
  EXPECT_EQ(SessionNotificationTitle("abc"), "abc");
}

TEST(SealedSessionNotificationTest, FixedPhrasesForTheKind) {
  struct Case {
    pv::SessionNotificationKind kind;
    std::string body;
  } cases[] = {
      {pv::SESSION_NOTIFICATION_KIND_TOOL_APPROVAL, "Waiting for your approval"},
      {pv::SESSION_NOTIFICATION_KIND_USER_QUESTION, "Asked you a question"},
      {pv::SESSION_NOTIFICATION_KIND_NEED_INPUT, "Waiting for your input"},
      {pv::SESSION_NOTIFICATION_KIND_TURN_COMPLETED, "Finished its turn"},
      {pv::SESSION_NOTIFICATION_KIND_SESSION_COMPLETED, "Session completed"},
      {pv::SESSION_NOTIFICATION_KIND_SESSION_ERROR, "Stopped with an error"},
      {pv::SESSION_NOTIFICATION_KIND_CONVERSATION_TURN, "Replied and waits for your next message"},
      {pv::SESSION_NOTIFICATION_KIND_ROUTINE_BLOCKED, "Waiting for your input"},
      {pv::SESSION_NOTIFICATION_KIND_UNSPECIFIED, "Has an update"},
      {static_cast<pv::SessionNotificationKind>(99), "Has an update"},
  };
  for (const Case& c : cases) {
    const pv::SessionNotification original = Notification("01JHISTORYWXYZ", c.kind);
    const pv::SessionNotification sealed = sealedSessionNotification(original);
    EXPECT_EQ(sealed.body(), c.body) << c.kind;
    EXPECT_EQ(sealed.title(), "Encrypted session | WXYZ");
    EXPECT_EQ(sealed.subtitle(), "");
    EXPECT_EQ(sealed.workflow_input().step_id(), "s2");
    EXPECT_EQ(original.body(), "Which branch should I use?");
  }
  EXPECT_EQ(sealedSessionNotification(Notification("")).title(), "Encrypted session");
}

TEST_F(NotificationsTest, PushesUnlessAnOnlineDeviceViewsTheSession) {
  const auto phone = [](entities::ChannelUserStatus status, std::string viewing) {
    return Member("phone-1", kPhone, status, std::move(viewing));
  };
  struct Case {
    const char* name;
    std::string history_id;
    std::vector<entities::WorkflowChannelUser> users;
    bool pushed;
    std::vector<std::string> foreground;
  } cases[] = {
      {"nobody", "h-1", {}, true, {}},
      {"an online phone views it", "h-2", {phone(kOnline, "h-2")}, false, {}},
      {"the phone is away", "h-3", {phone(kAway, "h-3")}, true, {}},
      {"an agent views it",
       "h-4",
       {Member("agent-2", kAgent, kOnline, "h-4"), Member("mac-1", kMac, kOnline, "")},
       true,
       {"mac-1"}},
      {"the phone views another session",
       "h-5",
       {phone(kOnline, "h-other"), Member("mac-1", kMac, kOnline, "h-other")},
       true,
       {"phone-1", "mac-1"}},
      {"no history id", "", {phone(kOnline, "")}, true, {"phone-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = Pushes().size();
    pv::SessionNotification notification = Notification(c.history_id);
    const std::string id = manager_->NotifySession(real_, nullptr, "user.u1.session.x", nullptr,
                                                   c.users, notification);
    manager_->WaitForNotifications();
    EXPECT_EQ(id.size(), 26u);
    EXPECT_EQ(notification.id(), id);
    const auto pushes = Pushes();
    ASSERT_EQ(pushes.size(), before + (c.pushed ? 1 : 0));
    if (!c.pushed) continue;
    const auto& push = pushes.back();
    EXPECT_EQ(push.notification().id(), id);
    EXPECT_EQ(std::vector<std::string>(push.foreground_installation_ids().begin(),
                                       push.foreground_installation_ids().end()),
              c.foreground);
  }
  EXPECT_TRUE(Log().empty());
}

TEST_F(NotificationsTest, ASealedOrUnknownSessionPushesFixedPhrasesAndTheLiveIntentIsFull) {
  // The live connection's own history is clear; the notifications' histories are looked up.
  histories::v1::GetHistoryResponse sealed;
  sealed.mutable_history()->set_sealed(true);
  histories::v1::GetHistoryResponse clear;
  stack_.api().Handle(kGetHistory, [&](const google::protobuf::Message& request,
                                       google::protobuf::Message& response) {
    const auto& id = static_cast<const histories::v1::GetHistoryRequest&>(request).history_id();
    if (id == "h-broken") return grpc::Status(grpc::StatusCode::UNAVAILABLE, "down");
    response.CopyFrom(id == "h-sealed" ? sealed : clear);
    return grpc::Status::OK;
  });
  auto peer = stack_.ConnectWebSocketClient();
  ASSERT_TRUE(peer) << peer.error().message();
  ASSERT_TRUE((*peer)->Subscribe("user.u1.session.h-sealed"));
  ASSERT_TRUE((*peer)->Flush());
  WebSocketConnection& connection = SignIn();

  const pv::WorkflowChannelUser agent = AgentProto();
  pv::SessionNotification routine =
      Notification("h-sealed", pv::SESSION_NOTIFICATION_KIND_ROUTINE_BLOCKED);
  const std::string id =
      manager_->NotifySession(real_, &connection, "user.u1.session.h-sealed", &agent, {}, routine);
  pv::SessionNotification broken = Notification("h-broken");
  manager_->NotifySession(real_, nullptr, "", &agent, {}, broken);
  pv::SessionNotification plain = Notification("h-clear");
  manager_->NotifySession(real_, nullptr, "", &agent, {}, plain);
  manager_->WaitForNotifications();

  // The live intent carries the full texts, without escape sequences.
  auto message = (*peer)->NextMessage(20s);
  ASSERT_TRUE(message) << message.error().message();
  pv::ChannelEvent event;
  ASSERT_TRUE(event.ParseFromString(message->payload));
  EXPECT_EQ(event.message().from().id(), agent.id());
  const pv::SessionNotification& live =
      event.message().session_notification_intent().notification();
  EXPECT_EQ(live.id(), id);
  EXPECT_EQ(live.title(), "Release notes | aled");
  EXPECT_EQ(live.subtitle(), "Step 2");
  EXPECT_EQ(live.body(), "Which branch should I use?");
  EXPECT_EQ(live.virir_channel_user_id(), agent.id());
  EXPECT_GT(live.created_at().seconds(), 1700000000);

  std::map<std::string, pv::SessionNotification> pushed;
  for (const auto& push : Pushes()) {
    pushed[push.notification().session().history_id()] = push.notification();
  }
  ASSERT_EQ(pushed.size(), 3u);
  for (const std::string history_id : {"h-sealed", "h-broken"}) {
    SCOPED_TRACE(history_id);
    const pv::SessionNotification& push = pushed[history_id];
    EXPECT_EQ(push.title(), "Encrypted session | " + history_id.substr(history_id.size() - 4));
    EXPECT_EQ(push.subtitle(), "");
    EXPECT_EQ(push.body(), "Waiting for your input");
    EXPECT_EQ(push.workflow_input().step_id(), "s2");
    EXPECT_EQ(push.virir_channel_user_id(), agent.id());
  }
  EXPECT_EQ(pushed["h-clear"].body(), "Which branch should I use?");
  EXPECT_EQ(pushed["h-clear"].subtitle(), "Step 2");
  EXPECT_TRUE(Log().empty());
}

TEST_F(NotificationsTest, AFailedLiveIntentIsLoggedAndThePushStillGoes) {
  // Never signed in: every publish is refused.
  auto connection = manager_->GetWebSocketService().Connect(real_, "ws", "localhost:6000", "/ws");
  ASSERT_TRUE(connection);
  pv::SessionNotification notification = Notification("h-1");
  const pv::WorkflowChannelUser agent = AgentProto();
  manager_->NotifySession(real_, connection->get(), "user.u1.session.h-1", &agent, {},
                          notification);
  manager_->ResolveSessionNotifications(real_, connection->get(), "user.u1.session.h-1", &agent,
                                        notification.session(), {}, {notification.id()});
  manager_->WaitForNotifications();
  EXPECT_EQ(Pushes().size(), 1u);
  EXPECT_EQ(stack_.api().CallsTo(kResolve).size(), 1u);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "Session notification intent failed: failed to send WebSocket message: "
                       "WebSocket is reconnecting and not signed in to NATS yet",
                       "Session notification resolved intent failed: failed to send WebSocket "
                       "message: WebSocket is reconnecting and not signed in to NATS yet"}));
}

TEST_F(NotificationsTest, ResolvingWithdrawsOnBothRoadsAndWithoutIdsDoesNothing) {
  auto peer = stack_.ConnectWebSocketClient();
  ASSERT_TRUE(peer) << peer.error().message();
  ASSERT_TRUE((*peer)->Subscribe("user.u1.session.h-1"));
  ASSERT_TRUE((*peer)->Flush());
  WebSocketConnection& connection = SignIn();
  const pv::WorkflowChannelUser agent = AgentProto();
  pv::SessionRef session;
  session.set_kind(pv::VIRIR_SESSION_KIND_WORKFLOW);
  session.set_history_id("h-1");
  session.set_workflow_id("w1");
  // A viewer does not hold a resolution back.
  const std::vector<entities::WorkflowChannelUser> users = {
      Member("phone-1", kPhone, kOnline, "h-1"), Member("agent-2", kAgent, kOnline, "h-1")};

  manager_->ResolveSessionNotifications(real_, &connection, "user.u1.session.h-1", &agent, session,
                                        users, {});
  manager_->ResolveSessionNotifications(real_, &connection, "user.u1.session.h-1", &agent, session,
                                        users, {"n1", "n2"});
  manager_->WaitForNotifications();

  const auto calls = stack_.api().CallsTo(kResolve);
  ASSERT_EQ(calls.size(), 1u);
  const auto& request =
      static_cast<const nv::ResolveSessionNotificationsRequest&>(*calls[0].request);
  EXPECT_EQ(request.session().workflow_id(), "w1");
  EXPECT_EQ(request.notification_ids_size(), 2);
  ASSERT_EQ(request.foreground_installation_ids_size(), 1);
  EXPECT_EQ(request.foreground_installation_ids(0), "phone-1");

  // The first thing the session subject hears is the resolution with ids.
  auto message = (*peer)->NextMessage(20s);
  ASSERT_TRUE(message) << message.error().message();
  pv::ChannelEvent event;
  ASSERT_TRUE(event.ParseFromString(message->payload));
  const auto& resolved = event.message().session_notification_resolved_intent();
  EXPECT_EQ(resolved.session().history_id(), "h-1");
  EXPECT_EQ(std::vector<std::string>(resolved.notification_ids().begin(),
                                     resolved.notification_ids().end()),
            (std::vector<std::string>{"n1", "n2"}));
  EXPECT_EQ(event.message().from().id(), agent.id());
  EXPECT_TRUE(stack_.api().CallsTo(kSend).empty());
}

TEST_F(NotificationsTest, WaitingLetsStartedPushesFinishAndAHangingOneIsAbandoned) {
  // The caller's context ending does not cut a push short.
  std::atomic<bool> finished{false};
  stack_.api().Handle(kSend, [&](const google::protobuf::Message&, google::protobuf::Message&) {
    std::this_thread::sleep_for(300ms);
    finished = true;
    return grpc::Status::OK;
  });
  auto [caller, cancel] = real_.WithCancel();
  pv::SessionNotification notification = Notification("h-1");
  manager_->NotifySession(caller, nullptr, "", nullptr, {}, notification);
  cancel();
  manager_->WaitForNotifications();
  EXPECT_TRUE(finished);
  EXPECT_TRUE(Log().empty());

  // A push that hangs is given up after 15 seconds of the caller's clock. Under load the call
  // may end before the server runs the handler, or the handler may run after the test has
  // moved on: it shares nothing with this frame but what it holds.
  struct Hang {
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
  };
  auto hang = std::make_shared<Hang>();
  stack_.api().Reset(kSend);
  stack_.api().Handle(kSend, [hang](const google::protobuf::Message&, google::protobuf::Message&) {
    std::unique_lock lock(hang->mutex);
    hang->cv.wait_for(lock, 60s, [&] { return hang->release; });
    return grpc::Status::OK;
  });
  pv::SessionNotification hanging = Notification("h-2");
  manager_->NotifySession(ctx_, nullptr, "", nullptr, {}, hanging);
  manager_->WaitForNotifications();
  const auto log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(
      log[0].starts_with("Session notification push failed: failed to send session "
                         "notification: rpc error: code = DeadlineExceeded"))
      << log[0];
  {
    std::lock_guard lock(hang->mutex);
    hang->release = true;
  }
  hang->cv.notify_all();
}

TEST_F(NotificationsTest, DestroyingTheManagerWaitsForPushesUnderWay) {
  std::atomic<bool> finished{false};
  stack_.api().Handle(kSend, [&](const google::protobuf::Message&, google::protobuf::Message&) {
    std::this_thread::sleep_for(300ms);
    finished = true;
    return grpc::Status::OK;
  });
  auto [caller, cancel] = real_.WithCancel();
  pv::SessionNotification notification = Notification("h-1");
  manager_->NotifySession(caller, nullptr, "", nullptr, {}, notification);
  cancel();
  manager_.reset();
  EXPECT_TRUE(finished);
  EXPECT_EQ(stack_.api().CallsTo(kSend).size(), 1u);
  EXPECT_TRUE(Log().empty());
}

}  // namespace
}  // namespace networking

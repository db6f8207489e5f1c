#include "app/core/device_registration_service.h"

#include <gtest/gtest.h>

#include <future>

#include "app/core/app_context.h"
#include "app/core/app_environment.h"
#include "app/core/grpc_api_client.h"
#include "app/core/live_channel.h"
#include "app/core/session_context.h"
#include "app/core/session_notification_preferences.h"
#include "app/core/tests/services_fixture.h"
#include "app/core/tests/session_fixture.h"
#include "app/core/theme_preferences.h"
#include "app/core/user_service.h"
#include "app/core/workstation_service.h"
#include "base/clock.h"
#include "base/context.h"
#include "testkit/fake_api_server.h"

namespace core {
namespace {

using std::chrono::milliseconds;

constexpr std::string_view kRegister = "/devices.v1.DevicesAPI/RegisterDevice";
constexpr std::string_view kUnregister = "/devices.v1.DevicesAPI/UnregisterDevice";

class RecordingChannel final : public NATSWebSocketClient {
 public:
  void connect(const JWTInfo&) override {}
  void disconnect() override {}
  void sendRollCall() override {}
  void sendWorkstationsChanged(const std::string& account_subject) override {
    notices.push_back(account_subject);
  }
  std::vector<std::string> notices;
};

class CountingWorkstations final : public WorkstationService {
 public:
  void refresh(std::function<void()> done) override {
    ++refreshes;
    done();
  }
  int refreshes = 0;
};

struct RegistrationWorld : testing::ServicesFixture {
  RegistrationWorld() {
    grpc.refreshCallOptions(testkit::FakeApiServer::kToken);
    channel.channelUser = {"chan-1", "Studio Mac"};
    User me;
    me.id = "user-1";
    me.username = "ada";
    users.setMe(me);
    devices::v1::RegisterDeviceResponse answer;
    answer.mutable_device()->set_installation_id("chan-1");
    answer.mutable_device()->mutable_notification_preferences()->add_defaults()->set_kind(
        pubsub::v1::VIRIR_SESSION_KIND_WORKFLOW);
    server.Reply(kRegister, answer);
  }

  // Runs the main queue until the service has finished what was asked of it.
  void Settle() {
    ASSERT_TRUE(main.RunUntil([&] { return outstanding == 0; }));
    main.RunPending();
  }
  void RegisterNow() {
    ++outstanding;
    service.registerNow([this] { --outstanding; });
    Settle();
  }
  void Unregister() {
    ++outstanding;
    service.unregister([this] { --outstanding; });
    Settle();
  }
  // What the server received, in order: "register <installation id> <name>" or
  // "unregister <installation id>".
  std::vector<std::string> ServerLog() const {
    std::vector<std::string> log;
    for (const auto& call : server.Calls()) {
      if (call.path == kRegister) {
        const auto& request = static_cast<const devices::v1::RegisterDeviceRequest&>(*call.request);
        log.push_back("register " + request.installation_id() + " " + request.name());
      } else if (call.path == kUnregister) {
        log.push_back("unregister " +
                      static_cast<const devices::v1::UnregisterDeviceRequest&>(*call.request)
                          .installation_id());
      }
    }
    return log;
  }

  testkit::FakeApiServer server;
  APIEnvironment environment{AppEnvironment::local};
  GrpcAPIv1Client grpc{nullptr, environment, server.address()};
  RecordingChannel channel;
  UserService users{dependencies};
  CountingWorkstations workstations;
  InMemoryThemePreferences theme;
  SessionNotificationPreferences preferences;
  DeviceRegistrationService::Session session{&grpc, &channel, &users, &workstations};
  DeviceRegistrationService service{
      dependencies,
      {[this] { return std::optional(session); }, &theme, &preferences,
       DeviceRegistrationService::Machine{"1.8.0", 24, 4, 0}}};
  int outstanding = 0;
};

struct RegistrationFixture : ::testing::Test, RegistrationWorld {};

TEST_F(RegistrationFixture, RegistersThisMachineAndTellsTheAccount) {
  theme.setWorkstationAccent({{1, 0.5, 0, 1}, {0.2, 0.4, 0.6, 1}});
  RegisterNow();
  const auto calls = server.CallsTo(kRegister);
  ASSERT_EQ(calls.size(), 1u);
  const auto& request = static_cast<const devices::v1::RegisterDeviceRequest&>(*calls[0].request);
  EXPECT_EQ(request.installation_id(), "chan-1");
  EXPECT_EQ(request.name(), "Studio Mac");
  EXPECT_EQ(request.platform(), devices::v1::DEVICE_PLATFORM_MACOS);
  EXPECT_EQ(request.app_version(), "1.8.0");
  EXPECT_EQ(request.os_version(), "24.4.0");
  EXPECT_EQ(request.workstation_accent().light().green(), 0.5);
  EXPECT_EQ(request.workstation_accent().dark().blue(), 0.6);
  EXPECT_EQ(channel.notices, std::vector<std::string>{"user.user-1.workflows"});
  EXPECT_EQ(preferences.installationID(), "chan-1");
  EXPECT_EQ(preferences.grpc(), &grpc);
  EXPECT_EQ(preferences.preferences().defaults_size(), 1);
  EXPECT_EQ(workstations.refreshes, 1);
}

TEST_F(RegistrationFixture, ConnectionChangesToConnectedTrigger) {
  struct Case {
    std::vector<bool> states;
    int runs;
  };
  for (const auto& c :
       std::vector<Case>{{{true, false, true}, 2}, {{true, true}, 1}, {{false, false}, 0}}) {
    RegistrationWorld f;
    f.channel.channelConnectionPipeline.Set(false);
    f.service.start();
    for (bool state : c.states) f.channel.channelConnectionPipeline.Set(state);
    ASSERT_TRUE(f.main.RunUntil([&] { return f.workstations.refreshes == c.runs; }));
    f.main.RunPending();
    EXPECT_EQ(f.workstations.refreshes, c.runs);
    // Nothing changed between runs: the server is asked once at most.
    EXPECT_EQ(f.server.CallsTo(kRegister).size(), c.runs > 0 ? 1u : 0u);
  }
}

TEST_F(RegistrationFixture, AlreadyConnectedChannelRegistersOnStartAndStartsOnce) {
  channel.channelConnectionPipeline.Set(true);
  service.start();
  service.start();
  ASSERT_TRUE(main.RunUntil([&] { return workstations.refreshes == 1; }));
  main.RunPending();
  EXPECT_EQ(server.CallsTo(kRegister).size(), 1u);
}

TEST_F(RegistrationFixture, ABurstOfThemeChangesRegistersOnceAQuietSecondAfterTheLast) {
  service.start();
  for (int i = 0; i < 5; ++i) {
    theme.setWorkstationAccent({{0.1 * i, 0, 0, 1}, {0, 0, 0, 1}});
    scheduler.Advance(milliseconds(200));
  }
  main.RunPending();
  EXPECT_EQ(workstations.refreshes, 0);
  scheduler.Advance(milliseconds(799));
  main.RunPending();
  EXPECT_EQ(workstations.refreshes, 0);
  scheduler.Advance(milliseconds(1));
  ASSERT_TRUE(main.RunUntil([&] { return workstations.refreshes == 1; }));
  const auto calls = server.CallsTo(kRegister);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NEAR(static_cast<const devices::v1::RegisterDeviceRequest&>(*calls[0].request)
                  .workstation_accent()
                  .light()
                  .red(),
              0.4, 1e-12);
}

TEST_F(RegistrationFixture, WhatChangedDecidesTheServerCalls) {
  struct Step {
    std::string name;
    std::function<void(RegistrationWorld&)> change;
    std::vector<std::string> server_log;  // calls made by this step's run
  };
  const std::vector<Step> steps = {
      {"first", [](RegistrationWorld&) {}, {"register chan-1 Studio Mac"}},
      {"nothing changed", [](RegistrationWorld&) {}, {}},
      {"renamed",
       [](RegistrationWorld& f) { f.channel.channelUser.username = "Attic Mac"; },
       {"register chan-1 Attic Mac"}},
      {"new channel user",
       [](RegistrationWorld& f) { f.channel.channelUser.id = "chan-2"; },
       {"unregister chan-1", "register chan-2 Attic Mac"}},
      {"other server",
       [](RegistrationWorld& f) { f.grpc.baseURL = "http://127.0.0.1:1"; },
       {"register chan-2 Attic Mac"}},
  };
  // The other server is the same fake under another address: only the address is compared.
  int refreshes = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const auto before = ServerLog().size();
    step.change(*this);
    RegisterNow();
    const auto log = ServerLog();
    EXPECT_EQ(std::vector<std::string>(log.begin() + before, log.end()), step.server_log);
    EXPECT_EQ(workstations.refreshes, ++refreshes);  // every run reloads the workstations
  }
}

TEST(DeviceRegistrationRefused, IsNotRememberedAndTheNextRunTriesAgain) {
  for (auto code : {grpc::StatusCode::UNAVAILABLE, grpc::StatusCode::UNAUTHENTICATED}) {
    SCOPED_TRACE(code);
    RegistrationWorld f;
    f.server.Reset(kRegister);
    f.server.Fail(kRegister, code, "refused");
    f.RegisterNow();
    EXPECT_TRUE(f.channel.notices.empty());
    EXPECT_EQ(f.preferences.installationID(), "");
    EXPECT_EQ(f.workstations.refreshes, 1);
    f.server.Reset(kRegister);
    f.RegisterNow();
    EXPECT_EQ(f.ServerLog(), (std::vector<std::string>{"register chan-1 Studio Mac",
                                                       "register chan-1 Studio Mac"}));
    EXPECT_EQ(f.channel.notices.size(), 1u);
  }
}

TEST_F(RegistrationFixture, SignOutWaitsForTheRunningRegistrationThenUnregisters) {
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<bool> entered = false;
  server.Reset(kRegister);
  server.Handle(kRegister,
                [&, released](const google::protobuf::Message&, google::protobuf::Message&) {
                  entered = true;
                  main.Post([] {});
                  released.wait();
                  return grpc::Status::OK;
                });
  outstanding = 2;
  service.registerNow([this] { --outstanding; });
  bool unregistered = false;
  service.unregister([&] {
    unregistered = true;
    --outstanding;
  });
  ASSERT_TRUE(main.RunUntil([&] { return entered.load(); }));
  main.RunPending();
  EXPECT_FALSE(unregistered);
  release.set_value();
  Settle();
  EXPECT_EQ(ServerLog(),
            (std::vector<std::string>{"register chan-1 Studio Mac", "unregister chan-1"}));
  EXPECT_EQ(preferences.installationID(), "");
  EXPECT_EQ(preferences.grpc(), nullptr);

  // The registration was forgotten: the next run registers again.
  server.Reset(kRegister);
  RegisterNow();
  EXPECT_EQ(server.CallsTo(kRegister).size(), 2u);
}

TEST_F(RegistrationFixture, AServerThatNeverAnswersEndsTheRunAtItsDeadline) {
  // Calls' deadlines run a thousand times faster: 30 s in 30 ms.
  dependencies.context = base::Context(std::make_shared<base::ScaledClock>(1000));
  DeviceRegistrationService slow{dependencies,
                                 {[this] { return std::optional(session); }, &theme, &preferences,
                                  DeviceRegistrationService::Machine{"1.8.0", 24, 4, 0}}};
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<bool> entered = false;
  server.Reset(kRegister);
  server.Handle(kRegister,
                [&entered, released](const google::protobuf::Message&, google::protobuf::Message&) {
                  entered = true;
                  released.wait();
                  return grpc::Status::OK;
                });
  outstanding = 2;
  slow.registerNow([this] { --outstanding; });
  slow.unregister([this] { --outstanding; });
  Settle();
  // The registration is still held by the server; the sign-out went on after its deadline.
  EXPECT_TRUE(entered);
  EXPECT_EQ(ServerLog(), std::vector<std::string>{"unregister chan-1"});
  EXPECT_TRUE(channel.notices.empty());
  release.set_value();
}

TEST_F(RegistrationFixture, WithoutAClientSignOutOnlyForgetsAndResets) {
  RegisterNow();
  session.grpcClient = nullptr;
  Unregister();
  EXPECT_TRUE(server.CallsTo(kUnregister).empty());
  EXPECT_EQ(preferences.installationID(), "");
  EXPECT_EQ(preferences.preferences().defaults_size(), 0);
}

TEST_F(RegistrationFixture, MissingSessionPartsMakeARunDoNothing) {
  for (const auto& remove : std::vector<std::function<void(RegistrationWorld&)>>{
           [](RegistrationWorld& f) { f.session.grpcClient = nullptr; },
           [](RegistrationWorld& f) { f.session.websocketClient = nullptr; },
           [](RegistrationWorld& f) { f.session.userService = nullptr; },
           [](RegistrationWorld& f) { f.users.setMe(std::nullopt); },
           [](RegistrationWorld& f) {
             User nobody;
             f.users.setMe(nobody);
           },
       }) {
    RegistrationWorld f;
    remove(f);
    f.RegisterNow();
    EXPECT_TRUE(f.server.Calls().empty());
    EXPECT_EQ(f.workstations.refreshes, 1);
  }
}

struct SignedInDevicesTest : ::testing::Test, testing::SessionFixture {};

TEST_F(SignedInDevicesTest, TheSessionRegistersWhenConnectedAndUnregistersOnSignOut) {
  AppContext::Hooks hooks;
  ASSERT_TRUE(keychain.saveCurrentLoggedInUserAuth(Auth(
      std::string(testkit::FakeApiServer::kToken), dependencies.now() + std::chrono::hours(1))));
  server.Reply(testing::kGetMe, Me("u1", "ada"));
  auto app = MakeApp(std::move(hooks));
  app->restoreSavedAuth();
  ASSERT_TRUE(
      main.RunUntil([&] { return app->launchingState() == AppContext::LaunchingState::main; }));
  main.RunPending();
  auto* session = dependencies.sessionContext();
  ASSERT_NE(session->deviceRegistrationService(), nullptr);
  ASSERT_NE(session->assistantSessionService(), nullptr);
  EXPECT_TRUE(session->deviceRegistrationService()->started());

  auto* channel = session->websocketClient();
  channel->channelUser = {"chan-9", "Desk"};
  channel->channelConnectionPipeline.Set(true);
  ASSERT_TRUE(main.RunUntil([&] { return server.CallsTo(kRegister).size() == 1; }));
  main.RunPending();

  bool signed_out = false;
  session->logout([&] { signed_out = true; });
  ASSERT_TRUE(main.RunUntil([&] { return signed_out; }));
  const auto unregistered = server.CallsTo(kUnregister);
  ASSERT_EQ(unregistered.size(), 1u);
  EXPECT_EQ(static_cast<const devices::v1::UnregisterDeviceRequest&>(*unregistered[0].request)
                .installation_id(),
            "chan-9");
}

}  // namespace
}  // namespace core

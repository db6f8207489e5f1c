#include "app/core/app_context.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/core/device_registration_service.h"
#include "app/core/grpc_api_client.h"
#include "app/core/gud_service.h"
#include "app/core/live_channel.h"
#include "app/core/recent_workflows.h"
#include "app/core/session_context.h"
#include "app/core/tests/session_fixture.h"
#include "app/core/user_service.h"
#include "app/core/workstation_id.h"
#include "auth/v1/auth_api.pb.h"

namespace core {
namespace {

using State = AppContext::LaunchingState;
using testing::kCreateToken;
using testing::kGenerateJWT;
using testing::kGetMe;
using testing::kLogout;

constexpr std::string_view kSignedInLine = "Auto sign-in successful for user: ada";
constexpr std::string_view kFailedLine = "Auto sign-in failed, user needs to sign in";

class AppContextTest : public ::testing::Test, public testing::SessionFixture {
 protected:
  // Starts the app as the delegate does: subscribes to the launching state, restores the
  // saved sign-in, and runs the main queue until the state settles on signUp or main with
  // nothing left to do.
  void Launch(std::function<bool()> done = {}) {
    app = MakeApp(std::move(hooks));
    subscription = app->subscribeLaunchingState([this](const State& s) { states.push_back(s); });
    app->restoreSavedAuth();
    ASSERT_NE(dependencies.sessionContext(), nullptr);
    auth_subscription = dependencies.sessionContext()->authStateDidChangePublisher.Subscribe(
        [this](const std::optional<User>& user) { announced.push_back(user); });
    if (!done) done = [this] { return Printed(kSignedInLine) || Printed(kFailedLine); };
    ASSERT_TRUE(main.RunUntil(done));
    main.RunPending();
  }

  void SaveAuth(std::string access, std::chrono::seconds from_now) {
    ASSERT_TRUE(keychain.saveCurrentLoggedInUserAuth(
        Auth(std::move(access), dependencies.now() + from_now)));
  }
  void SaveLastUser(std::string id, std::string username) {
    User user;
    user.id = std::move(id);
    user.username = std::move(username);
    ASSERT_TRUE(keychain.saveLastLoggedInUser(user));
  }

  AppContext::Hooks hooks;
  std::unique_ptr<AppContext> app;
  std::vector<State> states;
  std::vector<std::optional<User>> announced;
  Subscription subscription;
  Subscription auth_subscription;
};

TEST_F(AppContextTest, WithoutSavedAuthGoesToSignUp) {
  app = MakeApp();
  EXPECT_EQ(dependencies.appContext, app.get());
  subscription = app->subscribeLaunchingState([this](const State& s) { states.push_back(s); });
  app->restoreSavedAuth();
  EXPECT_EQ(states, (std::vector<State>{State::launching, State::splash, State::signUp}));
  EXPECT_NE(dependencies.sessionContext(), nullptr);
  EXPECT_NE(dependencies.grpcClient(), nullptr);
  EXPECT_TRUE(Printed("No saved auth found, user needs to login"));
  EXPECT_EQ(main.RunPending(), 0u);  // no task started
  EXPECT_TRUE(server.Calls().empty());
}

TEST_F(AppContextTest, ValidSavedAuthSignsInWithoutRefresh) {
  int pending_reports = 0;
  hooks.sendPendingReports = [&] { ++pending_reports; };
  SaveAuth(std::string(testkit::FakeApiServer::kToken), std::chrono::hours(1));
  server.Reply(kGetMe, Me("u1", "ada"));
  Launch();
  EXPECT_EQ(states, (std::vector<State>{State::launching, State::splash, State::main}));
  EXPECT_TRUE(Printed(kSignedInLine));
  EXPECT_TRUE(Printed("preparing login session"));
  EXPECT_TRUE(server.CallsTo(kCreateToken).empty());
  EXPECT_EQ(server.CallsTo(kGenerateJWT).size(), 1u);
  EXPECT_EQ(pending_reports, 1);
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0]->username, "ada");
  EXPECT_EQ(keychain.lastLoggedInUser()->id, "u1");
  EXPECT_TRUE(loadWorkstationID(keychain, GUDService(defaults)));
  ASSERT_NE(dependencies.sessionContext()->deviceRegistrationService(), nullptr);
  EXPECT_TRUE(dependencies.sessionContext()->deviceRegistrationService()->started());
  EXPECT_NE(dependencies.sessionContext()->assistantSessionService(), nullptr);
  auto* users = dependencies.sessionContext()->userService();
  ASSERT_TRUE(users->me());
  EXPECT_EQ(users->me()->id, "u1");
  // The live channel was handed the credentials it signs in with.
  auto* channel =
      dynamic_cast<PendingLiveChannel*>(dependencies.sessionContext()->websocketClient());
  ASSERT_NE(channel, nullptr);
  EXPECT_TRUE(channel->lastCredentials.has_value());
}

TEST_F(AppContextTest, ExpiredSavedAuthIsRenewedFirst) {
  SaveAuth("old-token", -std::chrono::seconds(1));
  auth::v1::CreateTokenResponse renewed;
  renewed.set_access_token(std::string(testkit::FakeApiServer::kToken));
  renewed.set_refresh_token("refresh-2");
  renewed.set_expires_in(3600);
  server.Reply(kCreateToken, renewed);
  server.Reply(kGetMe, Me("u1", "ada"));
  Launch();
  EXPECT_EQ(states.back(), State::main);
  ASSERT_EQ(server.CallsTo(kCreateToken).size(), 1u);
  ASSERT_EQ(server.CallsTo(kGetMe).size(), 1u);
  EXPECT_TRUE(server.CallsTo(kGetMe)[0].status.ok());
  const auto saved = keychain.currentLoggedInUserAuth();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->accessToken, testkit::FakeApiServer::kToken);
  EXPECT_EQ(saved->refreshToken, "refresh-2");
  ASSERT_TRUE(saved->expirationDate);
  EXPECT_GT(*saved->expirationDate, dependencies.now());
}

TEST_F(AppContextTest, RefusedRefreshTokenSignsOut) {
  std::vector<std::string> steps;
  hooks.session.resetTheme = [&] { steps.push_back("theme"); };
  hooks.session.recordLogoutAndFlushAnalytics = [&](std::function<void()> done) {
    steps.push_back("analytics");
    done();
  };
  hooks.session.resetAnalyticsForLogout = [&] {
    steps.push_back(keychain.currentLoggedInUserAuth() ? "reset with tokens" : "reset");
  };
  SaveAuth("old-token", -std::chrono::seconds(1));
  SaveLastUser("u1", "ada");
  RecentWorkflows recent;
  RecentWorkflow daily;
  daily.id = "w1";
  daily.title = "Daily";
  recent.workflows.push_back(daily);
  ASSERT_TRUE(recent.save(keychain, GUDService(defaults)));
  server.Fail(kCreateToken, grpc::StatusCode::UNAUTHENTICATED, "refresh token expired");
  Launch([this] { return !states.empty() && states.back() == State::signUp; });
  EXPECT_EQ(states, (std::vector<State>{State::launching, State::splash, State::signUp}));
  EXPECT_TRUE(Printed("Token refresh failed: refresh token expired"));
  EXPECT_FALSE(Printed(kFailedLine));
  EXPECT_FALSE(Printed(kSignedInLine));
  EXPECT_EQ(steps, (std::vector<std::string>{"theme", "analytics", "reset"}));
  EXPECT_EQ(server.CallsTo(kLogout).size(), 1u);  // the server-side sign-out was tried
  EXPECT_FALSE(keychain.currentLoggedInUserAuth());
  EXPECT_FALSE(keychain.lastLoggedInUser());
  EXPECT_TRUE(server.CallsTo(kGetMe).empty());
  SaveLastUser("u1", "ada");
  EXPECT_FALSE(RecentWorkflows::load(keychain, GUDService(defaults)));
  // After logout the client sends the empty token.
  EXPECT_EQ(dependencies.grpcClient()->callOptions().metadata.at(0).second, "Bearer ");
  ASSERT_EQ(announced.size(), 2u);  // resetSignedInState, then logout itself
  EXPECT_FALSE(announced[0] || announced[1]);
}

TEST_F(AppContextTest, AccountFetchFailures) {
  struct Case {
    std::string name;
    grpc::StatusCode code;
    bool cached_user;
    bool signed_in;
    bool tokens_kept;
  };
  const std::vector<Case> cases = {
      {"refused, cached", grpc::StatusCode::UNAUTHENTICATED, true, false, false},
      {"refused, no cache", grpc::StatusCode::UNAUTHENTICATED, false, false, false},
      {"unavailable, cached", grpc::StatusCode::UNAVAILABLE, true, true, true},
      {"unavailable, no cache", grpc::StatusCode::UNAVAILABLE, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture per case.
    testing::SessionFixture fixture;
    auto& deps = fixture.dependencies;
    ASSERT_TRUE(fixture.keychain.saveCurrentLoggedInUserAuth(
        Auth(std::string(testkit::FakeApiServer::kToken), deps.now() + std::chrono::hours(1))));
    if (c.cached_user) {
      User user;
      user.id = "u1";
      user.username = "ada";
      ASSERT_TRUE(fixture.keychain.saveLastLoggedInUser(user));
    }
    fixture.server.Fail(kGetMe, c.code, "no");
    auto context = fixture.MakeApp();
    context->restoreSavedAuth();
    ASSERT_TRUE(fixture.main.RunUntil(
        [&] { return fixture.Printed(kSignedInLine) || fixture.Printed(kFailedLine); }));
    fixture.main.RunPending();
    EXPECT_EQ(fixture.Printed(kSignedInLine), c.signed_in);
    EXPECT_EQ(context->launchingState(), c.signed_in ? State::main : State::signUp);
    EXPECT_EQ(fixture.keychain.currentLoggedInUserAuth().has_value(), c.tokens_kept);
    EXPECT_EQ(fixture.server.CallsTo(kLogout).empty(), c.tokens_kept);
    if (!c.signed_in && c.tokens_kept) {
      // The sign-in window's own check of the saved sign-in tells why.
      std::optional<AppContext::AuthFlowResolution> verdict;
      context->resolveAuthFlow([&](AppContext::AuthFlowResolution r) { verdict = std::move(r); });
      ASSERT_TRUE(fixture.main.RunUntil([&] { return verdict.has_value(); }));
      EXPECT_EQ(verdict->kind, AppContext::AuthFlowResolution::Kind::signInRequired);
      EXPECT_TRUE(verdict->error.has_value());
      EXPECT_TRUE(fixture.keychain.currentLoggedInUserAuth().has_value());
    }
    auto* users = deps.sessionContext()->userService();
    EXPECT_EQ(users->me().has_value(), c.signed_in);
  }
}

TEST_F(AppContextTest, BlankUsernameNeedsAUsernameAndKeepsTokens) {
  SaveAuth(std::string(testkit::FakeApiServer::kToken), std::chrono::hours(1));
  server.Reply(kGetMe, Me("u1", " \n\t "));
  Launch([this] { return Printed("Saved auth is valid, but the account still needs a username"); });
  EXPECT_EQ(states.back(), State::signUp);
  EXPECT_TRUE(keychain.currentLoggedInUserAuth());
  EXPECT_FALSE(keychain.lastLoggedInUser());
  EXPECT_TRUE(server.CallsTo(kLogout).empty());
}

TEST_F(AppContextTest, SaveAuthInstallsTheTokenAndSaveUserWorksWithoutASession) {
  app = MakeApp();
  std::optional<AppContext::AuthFlowResolution> verdict;
  User user;
  user.id = "u2";
  user.username = "bo";
  app->saveUser(user, [&](AppContext::AuthFlowResolution r) { verdict = std::move(r); });
  ASSERT_TRUE(verdict);  // no session context: at once
  EXPECT_EQ(verdict->kind, AppContext::AuthFlowResolution::Kind::signedIn);
  EXPECT_EQ(app->launchingState(), State::main);

  app->restoreSavedAuth();
  verdict.reset();
  server.Reply(kGetMe, Me("u2", "bo"));
  app->saveAuth(Auth(std::string(testkit::FakeApiServer::kToken), dependencies.now()),
                [&](AppContext::AuthFlowResolution r) { verdict = std::move(r); });
  EXPECT_TRUE(Printed("Saved auth info to keychain"));
  ASSERT_TRUE(main.RunUntil([&] { return verdict.has_value(); }));
  EXPECT_EQ(verdict->kind, AppContext::AuthFlowResolution::Kind::signedIn);
  EXPECT_EQ(verdict->user->id, "u2");
  EXPECT_EQ(app->launchingState(), State::main);
}

}  // namespace
}  // namespace core

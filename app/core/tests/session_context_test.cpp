#include "app/core/session_context.h"

#include <gtest/gtest.h>

#include "app/core/grpc_api_client.h"
#include "app/core/live_channel.h"
#include "app/core/tests/session_fixture.h"
#include "app/core/user_service.h"
#include "auth/v1/auth_api.pb.h"

namespace core {
namespace {

using State = AppContext::LaunchingState;
using testing::kCreateToken;
using testing::kGenerateJWT;
using testing::kGetMe;
using testing::kLogout;

class SessionContextTest : public ::testing::Test, public testing::SessionFixture {
 protected:
  void SignIn() {
    ASSERT_TRUE(keychain.saveCurrentLoggedInUserAuth(Auth(
        std::string(testkit::FakeApiServer::kToken), dependencies.now() + std::chrono::hours(1))));
    server.Reply(kGetMe, Me("u1", "ada"));
    app = MakeApp(std::move(hooks));
    app->restoreSavedAuth();
    ASSERT_TRUE(main.RunUntil([&] { return app->launchingState() == State::main; }));
    main.RunPending();
    session = dependencies.sessionContext();
    lines.clear();
  }

  std::optional<JWTInfo> GenerateJWT() {
    std::optional<std::optional<JWTInfo>> result;
    session->generateJWT([&](std::optional<JWTInfo> info) { result = std::move(info); });
    EXPECT_TRUE(main.RunUntil([&] { return result.has_value(); }));
    return result ? *result : std::nullopt;
  }

  AppContext::Hooks hooks;
  std::unique_ptr<AppContext> app;
  SessionContext* session = nullptr;
};

TEST_F(SessionContextTest, LiveChannelCredentialsAreReusedOnlyForTheSameChannelUser) {
  SignIn();
  users::v1::GenerateJWTResponse reply;
  reply.set_jwt("jwt-2");
  reply.set_nkey("UKEY");
  reply.set_seed(std::string("\x00\x01seed", 6));
  reply.mutable_expires_at()->set_seconds(
      std::chrono::duration_cast<std::chrono::seconds>(
          (dependencies.now() + std::chrono::hours(1)).time_since_epoch())
          .count());
  server.Reply(kGenerateJWT, reply);
  session->configureLiveChannel("  channel-a\n");
  EXPECT_EQ(session->websocketClient()->channelUser.id, "channel-a");
  EXPECT_FALSE(keychain.currentJWTInfo());  // a new channel user drops the saved credentials

  const auto first = GenerateJWT();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->jwt, "jwt-2");
  EXPECT_EQ(first->seed, std::string("\x00\x01seed", 6));
  EXPECT_EQ(first->channelUserId, "channel-a");
  const auto calls = server.CallsTo(kGenerateJWT).size();
  EXPECT_EQ(server.CallsTo(kGenerateJWT).back().request->ShortDebugString(),
            "channel_user_id: \"channel-a\"");
  EXPECT_EQ(GenerateJWT(), first);  // saved and still valid: no call
  EXPECT_EQ(server.CallsTo(kGenerateJWT).size(), calls);

  session->configureLiveChannel("channel-a");  // the same id changes nothing
  EXPECT_TRUE(keychain.currentJWTInfo());
  session->configureLiveChannel("   ");  // a blank one neither
  EXPECT_EQ(session->websocketClient()->channelUser.id, "channel-a");
  session->configureLiveChannel("channel-b");
  EXPECT_FALSE(keychain.currentJWTInfo());
  GenerateJWT();
  EXPECT_EQ(server.CallsTo(kGenerateJWT).size(), calls + 1);

  server.Reset(kGenerateJWT);
  server.Fail(kGenerateJWT, grpc::StatusCode::UNAVAILABLE, "down");
  session->configureLiveChannel("channel-c");
  EXPECT_FALSE(GenerateJWT());
  // The secrets never reach the printed lines.
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("jwt-2"), std::string::npos) << line;
    EXPECT_EQ(line.find(testkit::FakeApiServer::kToken), std::string::npos) << line;
  }
}

TEST_F(SessionContextTest, RefusedRefreshWhileSignedInSignsOut) {
  SignIn();
  server.Fail(kCreateToken, grpc::StatusCode::UNAUTHENTICATED, "expired");
  std::vector<std::optional<User>> announced;
  auto subscription = session->authStateDidChangePublisher.Subscribe(
      [&](const std::optional<User>& user) { announced.push_back(user); });
  auto* client = session->grpcClient();
  client->mapError(grpc::Status(grpc::StatusCode::UNAUTHENTICATED, ""), "userClient.getMe");
  ASSERT_TRUE(main.RunUntil([&] { return !session->isHandlingAuth; }));
  EXPECT_TRUE(Printed("Token refresh failed: refresh token expired"));
  EXPECT_EQ(app->launchingState(), State::signUp);
  EXPECT_FALSE(keychain.currentLoggedInUserAuth());
  EXPECT_FALSE(session->userService()->me());
  EXPECT_EQ(server.CallsTo(kLogout).size(), 1u);
  EXPECT_EQ(announced.size(), 2u);
}

TEST_F(SessionContextTest, RefreshOutsideTheSignedInStateOnlyClearsTheFlag) {
  app = MakeApp();
  app->restoreSavedAuth();  // nobody signed in
  session = dependencies.sessionContext();
  session->isHandlingAuth = true;
  bool done = false;
  session->refreshToken([&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_FALSE(session->isHandlingAuth);
  EXPECT_TRUE(server.CallsTo(kCreateToken).empty());

  std::optional<SessionContext::TokenRefreshOutcome> outcome;
  session->createToken([&](SessionContext::TokenRefreshOutcome o) { outcome = o; });
  EXPECT_EQ(outcome, SessionContext::TokenRefreshOutcome::refreshTokenExpired);  // nothing saved
}

TEST_F(SessionContextTest, CreateTokenOutcomes) {
  struct Case {
    grpc::StatusCode code;
    SessionContext::TokenRefreshOutcome outcome;
    std::string line;
  };
  using O = SessionContext::TokenRefreshOutcome;
  for (const auto& c : {Case{grpc::StatusCode::OK, O::refreshed, ""},
                        Case{grpc::StatusCode::UNAUTHENTICATED, O::refreshTokenExpired,
                             "Token refresh failed: refresh token expired"},
                        Case{grpc::StatusCode::UNAVAILABLE, O::failed,
                             "Token refresh failed: unavailable (14): down\nagain"}}) {
    testing::SessionFixture fixture;
    ASSERT_TRUE(
        fixture.keychain.saveCurrentLoggedInUserAuth(Auth("old", fixture.dependencies.now())));
    if (c.code == grpc::StatusCode::OK) {
      auth::v1::CreateTokenResponse renewed;
      renewed.set_access_token("new");
      renewed.set_expires_in(0);  // no lifetime: no expiry
      fixture.server.Reply(kCreateToken, renewed);
    } else {
      fixture.server.Fail(kCreateToken, c.code, "down\nagain");
    }
    auto context = fixture.MakeApp();
    SessionContext session(AppEnvironment::local, *context, fixture.dependencies,
                           fixture.server.address());
    auto* s = &session;
    std::optional<O> outcome;
    s->createToken([&](O o) { outcome = o; });
    ASSERT_TRUE(fixture.main.RunUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, c.outcome);
    const auto saved = fixture.keychain.currentLoggedInUserAuth();
    if (c.code == grpc::StatusCode::OK) {
      ASSERT_TRUE(saved);
      EXPECT_EQ(saved->accessToken, "new");
      EXPECT_FALSE(saved->expirationDate);
      EXPECT_EQ(s->grpcClient()->callOptions().metadata.at(0).second, "Bearer new");
    }
    if (!c.line.empty()) {
      // The server's text is printed on one line.
      const auto expected = c.line.substr(0, c.line.find('\n'));
      EXPECT_EQ(fixture.CountPrinted(expected), 1u) << expected;
      for (const auto& line : fixture.lines) EXPECT_EQ(line.find('\n'), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace core

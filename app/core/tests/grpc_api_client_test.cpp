#include "app/core/grpc_api_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app/core/session_context.h"
#include "app/core/tests/session_fixture.h"
#include "auth/v1/auth_api.pb.h"

namespace core {
namespace {

using testing::kCreateToken;
using testing::kGetMe;
using Kind = GrpcAPIError::Kind;

class GrpcAPIClientTest : public ::testing::Test, public testing::SessionFixture {
 protected:
  // An app whose session context exists (nobody signed in).
  void StartSignedOut(AppContext::Hooks hooks = {}) {
    app = MakeApp(std::move(hooks));
    app->restoreSavedAuth();
    main.RunPending();
    client = dependencies.grpcClient();
    ASSERT_NE(client, nullptr);
    lines.clear();
  }

  grpc::Status GetMe() const {
    users::v1::GetMeResponse reply;
    return client->userClient.Call("GetMe", users::v1::GetMeRequest(), reply);
  }

  std::unique_ptr<AppContext> app;
  GrpcAPIv1Client* client = nullptr;
};

std::string Header(const testkit::RecordedCall& call, const std::string& key) {
  auto it = call.metadata.find(key);
  return it == call.metadata.end() ? "<absent>" : it->second;
}

TEST_F(GrpcAPIClientTest, SendsTokenUserAgentAndClientHeaders) {
  StartSignedOut();
  EXPECT_EQ(GetMe().error_code(), grpc::StatusCode::UNAUTHENTICATED);  // no token yet
  client->refreshCallOptions(testkit::FakeApiServer::kToken);
  ASSERT_TRUE(GetMe().ok());
  client->refreshCallOptions("");
  EXPECT_EQ(GetMe().error_code(), grpc::StatusCode::UNAUTHENTICATED);

  const auto calls = server.CallsTo(kGetMe);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(Header(calls[0], "authorization"), "<absent>");
  EXPECT_EQ(Header(calls[1], "authorization"), "Bearer test-token");
  EXPECT_EQ(Header(calls[2], "authorization").rfind("Bearer", 0), 0u);
  EXPECT_EQ(Header(calls[2], "authorization").find("test-token"), std::string::npos);
  for (const auto& call : calls) {
    EXPECT_EQ(Header(call, "x-direri-client"), "mac");
    EXPECT_EQ(Header(call, "x-direri-build"), GrpcAPIv1Client::staticHeaders()[1].second);
    // grpc++ puts its own product after the channel's primary user agent.
    EXPECT_EQ(Header(call, "user-agent").rfind(GrpcAPIv1Client::userVirir() + " grpc-c++/", 0), 0u)
        << Header(call, "user-agent");
  }
  // A token that cannot be sent is not installed (every call would fail before leaving).
  lines.clear();
  client->refreshCallOptions("abc\r\nx-evil: 1");
  EXPECT_EQ(client->callOptions().metadata.at(0),
            (std::pair<std::string, std::string>{"authorization", "Bearer "}));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find("abc"), std::string::npos);
  // Every service client carries the same options.
  EXPECT_EQ(client->devicesClient.default_call_options().metadata,
            client->authClient.default_call_options().metadata);
}

TEST(GrpcAPIClientSetup, PortAndTransportByEnvironment) {
  struct Case {
    AppEnvironment environment;
    std::int64_t port;
    bool tls;
  };
  for (const auto& c :
       {Case{AppEnvironment::production, 443, true}, Case{AppEnvironment::staging, 443, true},
        Case{AppEnvironment::local, 6000, false}}) {
    const APIEnvironment environment(c.environment);
    GrpcAPIv1Client client(nullptr, environment);
    EXPECT_EQ(client.defaultPort, c.port);
    EXPECT_EQ(client.usesTLS, c.tls);
    EXPECT_EQ(client.baseURL, environment.apiURL());
    EXPECT_TRUE(client.target.ends_with(":" + std::to_string(c.port))) << client.target;
    EXPECT_EQ(client.target.find('/'), std::string::npos) << client.target;
  }
}

TEST(GrpcAPIClientSetup, UserAgentAndBuildHeaderFromTheBundle) {
  struct Case {
    nlohmann::json values;
    std::string agent;
    std::string build;
  };
  const std::vector<Case> cases = {
      {nlohmann::json::object(), "app/ver (MacOS)", "0"},
      {{{"CFBundleExecutable", "Dïrérï"},
        {"CFBundleShortVersionString", "1.2"},
        {"CFBundleVersion", "345"}},
       "Direri/1.2 (MacOS)",
       "345"},
      {{{"CFBundleIdentifier", "com.example.direri"}, {"CFBundleVersion", "7"}},
       "com.example.direri/7 (MacOS)",
       "7"},
      {{{"CFBundleExecutable", "Дирери"}, {"CFBundleVersion", 12}}, "Direri/ver (MacOS)", "0"},
      {{{"CFBundleExecutable", "Direri✨"}, {"CFBundleShortVersionString", "2.0"}},
       "Direri/2.0 (MacOS)",
       "0"},
  };
  for (const auto& c : cases) {
    BundleInfo bundle;
    for (const auto& [key, value] : c.values.items()) bundle.values[key] = value;
    EXPECT_EQ(GrpcAPIv1Client::UserAgentFor(bundle), c.agent) << c.values.dump();
    const auto headers = GrpcAPIv1Client::StaticHeadersFor(bundle);
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0], (std::pair<std::string, std::string>{"x-direri-client", "mac"}));
    EXPECT_EQ(headers[1], (std::pair<std::string, std::string>{"x-direri-build", c.build}));
  }
}

TEST_F(GrpcAPIClientTest, MapsEachFailureAndPrintsWhatItMust) {
  int update_prompts = 0;
  AppContext::Hooks hooks;
  hooks.session.requireUpdate = [&] { ++update_prompts; };
  StartSignedOut(std::move(hooks));
  auto* session = dependencies.sessionContext();

  struct Case {
    grpc::StatusCode code;
    std::string message;
    GrpcAPIError expected;
    std::string line;  // empty: nothing printed
  };
  using C = grpc::StatusCode;
  const std::vector<Case> cases = {
      {C::FAILED_PRECONDITION,
       "update required: 2.0 or later",
       {Kind::updateRequired, C::FAILED_PRECONDITION},
       ""},
      {C::FAILED_PRECONDITION,
       "Update required",
       {Kind::status, C::FAILED_PRECONDITION},
       "grpc error code failed precondition (9) for api t.call"},
      {C::UNAUTHENTICATED,
       "expired",
       {Kind::unauthenticated, C::UNAUTHENTICATED},
       "unauthenticated from t.call"},
      {C::NOT_FOUND, "gone", {Kind::notFound, C::NOT_FOUND}, "actual not found"},
      {C::INVALID_ARGUMENT, "bad", {Kind::invalidArgument, C::INVALID_ARGUMENT}, ""},
      {C::PERMISSION_DENIED, "no", {Kind::permissionDenied, C::PERMISSION_DENIED}, ""},
      {C::UNAVAILABLE, "down", {Kind::unavailable, C::UNAVAILABLE}, ""},
      {C::UNKNOWN,
       std::string(kRecordNotFoundMessage),
       {Kind::notFound, C::UNKNOWN},
       "not found from t.call"},
      {C::DEADLINE_EXCEEDED,
       "",
       {Kind::status, C::DEADLINE_EXCEEDED},
       "grpc error code deadline exceeded (4) for api t.call"},
  };
  for (const auto& c : cases) {
    lines.clear();
    session->isHandlingAuth = false;
    EXPECT_EQ(client->mapError(grpc::Status(c.code, c.message), "t.call"), c.expected) << c.message;
    if (c.line.empty()) {
      EXPECT_TRUE(lines.empty()) << c.message;
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
  }
  EXPECT_EQ(update_prompts, 1);

  // While a refresh runs every failure is `other`, silently; so is an error of the app's own.
  lines.clear();
  session->isHandlingAuth = true;
  EXPECT_EQ(client->mapError(grpc::Status(C::NOT_FOUND, "gone"), "t.call").kind, Kind::other);
  session->isHandlingAuth = false;
  EXPECT_EQ(client->mapError(base::Error("cannot decode"), "t.call").kind, Kind::other);
  EXPECT_TRUE(lines.empty());
}

// Reaches the signed-in state with the fake's accepted token.
class SignedInTest : public GrpcAPIClientTest {
 protected:
  void SignIn() {
    ASSERT_TRUE(keychain.saveCurrentLoggedInUserAuth(Auth(
        std::string(testkit::FakeApiServer::kToken), dependencies.now() + std::chrono::hours(1))));
    server.Reply(kGetMe, Me("u1", "ada"));
    app = MakeApp();
    app->restoreSavedAuth();
    ASSERT_TRUE(
        main.RunUntil([&] { return app->launchingState() == AppContext::LaunchingState::main; }));
    main.RunPending();
    client = dependencies.grpcClient();
    lines.clear();
  }
};

TEST_F(SignedInTest, TenSimultaneousRefusalsStartOneRefresh) {
  SignIn();
  auth::v1::CreateTokenResponse renewed;
  renewed.set_access_token("fresh-token");
  renewed.set_expires_in(3600);
  server.Reply(kCreateToken, renewed);
  server.RefuseToken(testkit::FakeApiServer::kToken);
  server.AcceptToken("fresh-token");

  std::vector<grpc::Status> statuses(10);
  {
    std::vector<std::jthread> callers;
    for (auto& status : statuses) callers.emplace_back([&] { status = GetMe(); });
  }
  int unauthenticated = 0;
  for (const auto& status : statuses) {
    ASSERT_EQ(status.error_code(), grpc::StatusCode::UNAUTHENTICATED);
    const auto kind = client->mapError(status, "userClient.getMe").kind;
    unauthenticated += kind == Kind::unauthenticated ? 1 : 0;
    if (kind != Kind::unauthenticated) EXPECT_EQ(kind, Kind::other);
  }
  EXPECT_EQ(unauthenticated, 1);
  EXPECT_EQ(CountPrinted("unauthenticated from "), 1u);

  auto* session = dependencies.sessionContext();
  ASSERT_TRUE(main.RunUntil([&] { return !session->isHandlingAuth; }));
  EXPECT_EQ(server.CallsTo(kCreateToken).size(), 1u);
  EXPECT_EQ(server.CallsTo(kCreateToken)[0].request->ShortDebugString(),
            "refresh_token: \"refresh-1\"");
  EXPECT_TRUE(Printed("Token refreshed successfully"));
  EXPECT_TRUE(GetMe().ok());
  const auto saved = keychain.currentLoggedInUserAuth();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->accessToken, "fresh-token");
  EXPECT_EQ(saved->refreshToken, "refresh-1");  // the answer named no new one
  EXPECT_TRUE(saved->expirationDate.has_value());
}

TEST_F(SignedInTest, RefreshThatNeverAnswersEndsAtItsDeadline) {
  FastDeadlines();
  SignIn();
  struct Gate {
    std::mutex mutex;
    std::condition_variable released_cv;
    bool released = false;
  };
  auto gate = std::make_shared<Gate>();
  server.Handle(kCreateToken, [gate](const google::protobuf::Message&, google::protobuf::Message&) {
    std::unique_lock lock(gate->mutex);
    gate->released_cv.wait(lock, [&] { return gate->released; });
    return grpc::Status::OK;
  });
  auto* session = dependencies.sessionContext();
  EXPECT_EQ(client->mapError(grpc::Status(grpc::StatusCode::UNAUTHENTICATED, ""), "t.call").kind,
            Kind::unauthenticated);
  EXPECT_TRUE(session->isHandlingAuth);
  const bool ended = main.RunUntil([&] { return !session->isHandlingAuth; });
  {
    std::lock_guard lock(gate->mutex);
    gate->released = true;
  }
  gate->released_cv.notify_all();
  ASSERT_TRUE(ended);
  EXPECT_EQ(CountPrinted("Token refresh failed: deadline exceeded (4)"), 1u);
  // Still signed in with the old token; the next refusal starts a new refresh.
  EXPECT_EQ(app->launchingState(), AppContext::LaunchingState::main);
  EXPECT_EQ(client->mapError(grpc::Status(grpc::StatusCode::UNAUTHENTICATED, ""), "t.call").kind,
            Kind::unauthenticated);
}

}  // namespace
}  // namespace core

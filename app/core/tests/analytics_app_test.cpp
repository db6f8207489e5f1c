#include <gtest/gtest.h>

#include "analytics/v1/analytics_api.pb.h"
#include "app/core/analytics_hooks.h"
#include "app/core/grpc_api_client.h"
#include "app/core/session_context.h"
#include "app/core/tests/session_fixture.h"
#include "testkit/temp_folder.h"

namespace core {
namespace {

constexpr std::string_view kCapture = "/analytics.v1.AnalyticsAPI/Capture";

std::vector<std::string> Names(const testkit::RecordedCall& call) {
  std::vector<std::string> out;
  for (const auto& event :
       static_cast<const analytics::v1::CaptureRequest&>(*call.request).events()) {
    out.push_back(event.name());
  }
  return out;
}

// Analytics in the app: the session context and its API client exist from launch, but events
// go out only once a user is signed in, and sign-out flushes and resets the queue.
TEST(AnalyticsInTheApp, SendsOnlyWhileSignedInAndFlushesAtSignOut) {
  testing::SessionFixture app;
  testkit::TempFolder folder;
  app.dependencies.applicationSupport = folder.path();
  analytics::v1::CaptureResponse accepted;
  *accepted.mutable_config() = AnalyticsService::LaunchConfig();
  app.server.Reply(kCapture, accepted);

  AnalyticsService analytics(app.dependencies);
  AppContext::Hooks hooks;
  ConnectAnalytics(analytics, hooks);
  auto context = app.MakeApp(std::move(hooks));
  EXPECT_EQ(app.dependencies.analytics, &analytics);
  ASSERT_EQ(analytics.state().queue.size(), 1u);  // "app_opened"

  context->restoreSavedAuth();  // nobody saved: the sign-in window, with a session context
  app.main.RunPending();
  ASSERT_NE(app.dependencies.grpcClient(), nullptr);
  EXPECT_EQ(SignedInAnalyticsClient(app.dependencies), nullptr);
  bool flushed = false;
  analytics.flush([&] { flushed = true; });
  ASSERT_TRUE(app.main.RunUntil([&] { return flushed; }));
  EXPECT_TRUE(app.server.CallsTo(kCapture).empty());
  EXPECT_EQ(analytics.state().queue.size(), 1u);

  app.server.Reply(testing::kGetMe, testing::SessionFixture::Me("u1", "ada"));
  std::optional<AppContext::AuthFlowResolution> verdict;
  context->saveAuth(testing::SessionFixture::Auth(std::string(testkit::FakeApiServer::kToken),
                                                  app.dependencies.now() + std::chrono::hours(1)),
                    [&](AppContext::AuthFlowResolution r) { verdict = std::move(r); });
  ASSERT_TRUE(app.main.RunUntil([&] { return verdict.has_value(); }));
  ASSERT_EQ(context->launchingState(), AppContext::LaunchingState::main);
  EXPECT_EQ(SignedInAnalyticsClient(app.dependencies),
            &app.dependencies.grpcClient()->analyticsClient);

  analytics.track(AnalyticsEvent::screenViewed("dashboard"));
  bool logged_out = false;
  context->sessionContext()->logout([&] { logged_out = true; });
  ASSERT_TRUE(app.main.RunUntil([&] { return logged_out; }));
  const auto calls = app.server.CallsTo(kCapture);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(Names(calls[0]),
            (std::vector<std::string>{"app_opened", "screen_viewed", "logged_out"}));
  EXPECT_EQ(calls[0].metadata.find("authorization")->second,
            "Bearer " + std::string(testkit::FakeApiServer::kToken));
  EXPECT_TRUE(analytics.state().queue.empty());
  EXPECT_NE(context->launchingState(), AppContext::LaunchingState::main);
  EXPECT_EQ(SignedInAnalyticsClient(app.dependencies), nullptr);
}

}  // namespace
}  // namespace core

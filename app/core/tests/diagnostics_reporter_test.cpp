#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/app_context.h"
#include "app/core/diagnostics_reporter.h"
#include "app/core/tests/session_fixture.h"
#include "diagnostics/v1/diagnostics_api.pb.h"

namespace core {
namespace {

namespace fs = std::filesystem;
using diagnostics::v1::ReportDiagnosticsRequest;

constexpr std::string_view kReportPath = "/diagnostics.v1.DiagnosticsAPI/ReportDiagnostics";

class DiagnosticsReporterTest : public ::testing::Test, protected testing::SessionFixture {
 protected:
  DiagnosticsReporterTest()
      : reporter_({.installationID = [] { return std::string("install-7"); },
                   .appVersion = "1.0",
                   .stateReportingDomains = {},
                   .makeAppState = {},
                   .installHandlers = false}) {
    support_ = fs::temp_directory_path() /
               ("diagnostics-reporter-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(support_);
    dependencies.applicationSupport = support_;
    reporter_.onRunEnded = [this](const DiagnosticsUploadResult& result) {
      runs_.push_back(result);
    };
  }
  ~DiagnosticsReporterTest() override { fs::remove_all(support_); }

  std::unique_ptr<AppContext> MakeReportingApp() {
    AppContext::Hooks hooks;
    hooks.startDiagnostics = [this](Dependencies& d) { reporter_.start(d); };
    hooks.sendPendingReports = [this] { reporter_.sendPendingReports(); };
    return MakeApp(std::move(hooks));
  }

  void SignIn(AppContext& app) {
    std::optional<AppContext::AuthFlowResolution> verdict;
    server.Reply(testing::kGetMe, Me("u1", "alice"));
    app.saveAuth(Auth(std::string(testkit::FakeApiServer::kToken),
                      dependencies.now() + std::chrono::hours(1)),
                 [&](AppContext::AuthFlowResolution r) { verdict = std::move(r); });
    ASSERT_TRUE(main.RunUntil([&] { return verdict.has_value(); }));
    ASSERT_EQ(app.launchingState(), AppContext::LaunchingState::main);
  }

  fs::path Folder() const { return support_ / "Diagnostics"; }
  void Write(const std::string& name, std::string_view bytes) {
    std::ofstream(Folder() / name, std::ios::binary) << bytes;
  }
  std::size_t Files() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()));
  }

  fs::path support_;
  DiagnosticsReporter reporter_;
  std::vector<DiagnosticsUploadResult> runs_;
};

TEST_F(DiagnosticsReporterTest, SendsOnlyWhileSignedIn) {
  auto app = MakeReportingApp();
  ASSERT_TRUE(reporter_.started());
  Write("A.mx.json", R"({"crashDiagnostics":[]})");
  // Signed out, though the session context and its API client exist.
  app->restoreSavedAuth();
  ASSERT_EQ(app->launchingState(), AppContext::LaunchingState::signUp);
  ASSERT_NE(dependencies.grpcClient(), nullptr);
  reporter_.sendPendingReports();
  main.RunPending();
  EXPECT_FALSE(reporter_.sending());
  EXPECT_TRUE(server.CallsTo(kReportPath).empty());
  EXPECT_EQ(Files(), 1u);

  // Signing in sends them.
  SignIn(*app);
  ASSERT_TRUE(main.RunUntil([&] { return !runs_.empty(); }));
  EXPECT_EQ(runs_[0].sent, 1);
  const auto calls = server.CallsTo(kReportPath);
  ASSERT_EQ(calls.size(), 1u);
  const auto& request = dynamic_cast<const ReportDiagnosticsRequest&>(*calls[0].request);
  EXPECT_EQ(request.id(), "A");
  EXPECT_EQ(request.installation_id(), "install-7");
  EXPECT_EQ(Files(), 0u);
}

TEST_F(DiagnosticsReporterTest, StartsOnceAndRunsOneUploadAtATime) {
  auto app = MakeReportingApp();
  Dependencies other{main, scheduler, notifications, defaults, keychain, "/elsewhere"};
  reporter_.start(other);
  EXPECT_EQ(reporter_.store()->folder(), Folder());

  app->restoreSavedAuth();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> answered{0};
  server.Handle(kReportPath, [&](const google::protobuf::Message&, google::protobuf::Message&) {
    released.wait();
    ++answered;
    return grpc::Status::OK;
  });
  Write("A.mx.json", "{}");
  SignIn(*app);
  ASSERT_TRUE(reporter_.sending());
  reporter_.sendPendingReports();  // dropped: a run is in progress
  release.set_value();
  ASSERT_TRUE(main.RunUntil([&] { return !runs_.empty(); }));
  main.RunPending();
  EXPECT_EQ(runs_.size(), 1u);
  EXPECT_EQ(answered.load(), 1);
  EXPECT_FALSE(reporter_.sending());
}

TEST_F(DiagnosticsReporterTest, StoredPayloadsAreWrittenAndSent) {
  auto app = MakeReportingApp();
  app->restoreSavedAuth();
  SignIn(*app);
  ASSERT_TRUE(main.RunUntil([&] { return !runs_.empty(); }));
  std::thread([&] {
    reporter_.storePayload(R"({"crashDiagnostic":{},"environment":{"pid":5}})",
                           rules::diagnostics::ReportForm::kDiagnosticReport);
  }).join();
  ASSERT_TRUE(main.RunUntil([&] { return runs_.size() == 2; }));
  const auto calls = server.CallsTo(kReportPath);
  ASSERT_EQ(calls.size(), 1u);
  const auto& request = dynamic_cast<const ReportDiagnosticsRequest&>(*calls[0].request);
  EXPECT_EQ(request.id().size(), 36u);
  EXPECT_EQ(request.format(), diagnostics::v1::DIAGNOSTIC_FORMAT_DIAGNOSTIC_REPORT);
  EXPECT_EQ(Files(), 0u);
}

}  // namespace
}  // namespace core

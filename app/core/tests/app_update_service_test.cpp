#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/core/app_update_service.h"
#include "app/core/update_required.h"
#include "schemas/services/client.h"
#include "testkit/fake_api_server.h"
#include "users/v1/users_api.pb.h"

namespace core {
namespace {

using Phase = AppUpdateService::Phase;

class RecordingHost final : public UpdateHost {
 public:
  int runModal(const UpdateAlert& alert) override {
    alerts.push_back(alert);
    if (presses.empty()) return 0;
    const int pressed = presses.front();
    presses.pop_front();
    return pressed;
  }
  void activateIgnoringOtherApps() override { ++activations; }
  void terminate() override { ++terminations; }
  void log(std::string_view line) override { logs.emplace_back(line); }

  std::vector<UpdateAlert> alerts;
  std::deque<int> presses;
  int activations = 0;
  int terminations = 0;
  std::vector<std::string> logs;
};

class FakeUpdater final : public UpdaterControl {
 public:
  base::Result<void> start() override {
    if (start_error) return base::Fail(*start_error);
    return {};
  }
  bool canCheckForUpdates() const override { return can_check; }
  void checkForUpdates() override { ++checks; }

  std::optional<std::string> start_error;
  bool can_check = true;
  int checks = 0;
};

class AppUpdateServiceTest : public ::testing::Test {
 protected:
  std::unique_ptr<AppUpdateService> Make(AppEnvironment environment = AppEnvironment::production) {
    return std::make_unique<AppUpdateService>(
        AppUpdateService::Options{.environment = environment,
                                  .currentVersion = "1.4.2 (812)",
                                  .host = &host_,
                                  .makeUpdater = [this](UpdaterUserDriver&) {
                                    auto updater = std::make_unique<FakeUpdater>();
                                    updater->start_error = start_error_;
                                    updater_ = updater.get();
                                    return updater;
                                  }});
  }

  // A found-update reply that records its answers.
  UpdateReply Reply(std::vector<UserUpdateChoice>& answers) {
    return [&answers](UserUpdateChoice choice) { answers.push_back(choice); };
  }
  static AppcastItem Item(bool information_only = false) {
    AppcastItem item;
    item.item.version = "1.5.0";
    item.item.build = 900;
    item.item.information_only = information_only;
    return item;
  }

  RecordingHost host_;
  FakeUpdater* updater_ = nullptr;
  std::optional<std::string> start_error_;
};

TEST(AppUpdateServiceVersion, CurrentVersionText) {
  BundleInfo bundle;
  EXPECT_EQ(CurrentVersionText(bundle), "? (?)");
  bundle.values["CFBundleShortVersionString"] = "1.4.2";
  bundle.values["CFBundleVersion"] = 812;  // not text
  EXPECT_EQ(CurrentVersionText(bundle), "1.4.2 (?)");
  bundle.values["CFBundleVersion"] = "812";
  EXPECT_EQ(CurrentVersionText(bundle), "1.4.2 (812)");
}

TEST_F(AppUpdateServiceTest, OutsideProductionThereIsNoUpdaterButTheDemandStillShows) {
  for (auto environment : {AppEnvironment::staging, AppEnvironment::local}) {
    auto service = Make(environment);
    EXPECT_EQ(service->updater(), nullptr);
    EXPECT_EQ(updater_, nullptr);
    service->checkForUpdates();
    EXPECT_EQ(service->phase.value(), Phase::idle());
    service->requireUpdate();  // "Update" pressed: nothing visible follows
    ASSERT_EQ(host_.alerts.size(), 1u);
    EXPECT_EQ(host_.alerts[0], (UpdateAlert{"Update required",
                                            "Please update to the latest version of direri to "
                                            "continue.",
                                            {"Update", "Quit"}}));
    EXPECT_EQ(host_.terminations, 0);
    host_.alerts.clear();
  }
}

TEST_F(AppUpdateServiceTest, AFailedStartIsLoggedAndChecksStillAskTheUpdater) {
  start_error_ = "installed by the system's package manager, which updates it";
  auto service = Make();
  ASSERT_EQ(host_.logs.size(), 1u);
  EXPECT_EQ(host_.logs[0],
            "[update] Direri updater failed to start: installed by the system's package manager, "
            "which updates it");
  updater_->can_check = false;
  service->checkForUpdates();
  EXPECT_EQ(updater_->checks, 0);
  updater_->can_check = true;
  service->checkForUpdates();
  EXPECT_EQ(updater_->checks, 1);
  EXPECT_FALSE(service->installsWhenFound());
}

TEST_F(AppUpdateServiceTest, ChecksActOnlyWhenIdleOrAvailable) {
  auto service = Make();
  bool permission_asked = false;
  service->showUpdatePermissionRequest([&](UpdatePermissionResponse response) {
    permission_asked = true;
    EXPECT_TRUE(response.automaticUpdateChecks);
    EXPECT_FALSE(response.sendSystemProfile);
  });
  EXPECT_TRUE(permission_asked);

  for (const Phase& busy : {Phase::checking(), Phase::downloading(), Phase::downloading(0.5),
                            Phase::extracting(0.2), Phase::restarting()}) {
    service->phase.Set(busy);
    service->checkForUpdates();
    EXPECT_EQ(updater_->checks, 0);
    EXPECT_EQ(service->phase.value(), busy);
  }

  service->resetToIdle();
  service->checkForUpdates();
  EXPECT_EQ(updater_->checks, 1);
  service->showUserInitiatedUpdateCheck([] {});
  EXPECT_EQ(service->phase.value(), Phase::checking());
  std::vector<UserUpdateChoice> answers;
  service->showUpdateFound(Item(), {}, Reply(answers));
  EXPECT_EQ(service->phase.value(), Phase::available());
  EXPECT_TRUE(answers.empty());  // waits for a click

  service->checkForUpdates();  // in `available`: the click
  EXPECT_EQ(answers, std::vector{UserUpdateChoice::install});
  EXPECT_EQ(service->phase.value(), Phase::downloading());
  service->installFoundUpdate();  // nothing pending any more
  EXPECT_EQ(answers.size(), 1u);
}

TEST_F(AppUpdateServiceTest, AFullUpdateRunsThroughEveryPhase) {
  auto service = Make();
  std::vector<Phase> phases;
  auto subscription = service->phase.Subscribe([&](const Phase& p) { phases.push_back(p); });
  std::vector<UserUpdateChoice> found, ready;
  bool acknowledged = false;

  service->showUpdateFound(Item(), {}, Reply(found));  // from a background check
  service->installFoundUpdate();
  service->showDownloadInitiated([] {});
  service->showDownloadDidReceiveExpectedContentLength(1000);
  service->showDownloadDidReceiveData(600);
  service->showDownloadDidReceiveData(600);
  EXPECT_EQ(service->receivedDownloadLength(), 1200u);
  service->showDownloadDidStartExtractingUpdate();
  service->showExtractionReceivedProgress(1.25);  // not clamped
  service->showReadyToInstallAndRelaunch(Reply(ready));
  service->showInstallingUpdate(false, [] {});
  service->showUpdateInstalledAndRelaunched(true, [&] { acknowledged = true; });

  EXPECT_EQ(found, std::vector{UserUpdateChoice::install});
  EXPECT_EQ(ready, std::vector{UserUpdateChoice::install});
  EXPECT_TRUE(acknowledged);
  const std::vector<Phase> expected = {Phase::idle(),
                                       Phase::available(),
                                       Phase::downloading(),
                                       Phase::downloading(),
                                       Phase::downloading(0.6),
                                       Phase::downloading(1.0),
                                       Phase::extracting(0),
                                       Phase::extracting(1.25),
                                       Phase::restarting(),
                                       Phase::restarting(),
                                       Phase::idle()};
  EXPECT_EQ(phases, expected);
  EXPECT_EQ(service->expectedDownloadLength(), 0u);
  EXPECT_TRUE(host_.alerts.empty());
}

TEST_F(AppUpdateServiceTest, WithoutAnnouncedSizeTheDownloadHasNoFraction) {
  auto service = Make();
  service->showDownloadInitiated([] {});
  service->showDownloadDidReceiveExpectedContentLength(0);
  for (int i = 0; i < 3; ++i) service->showDownloadDidReceiveData(4096);
  EXPECT_EQ(service->phase.value(), Phase::downloading());
}

TEST_F(AppUpdateServiceTest, FoundUpdatesReplaceAndInformationOnlyOnesAreDismissed) {
  auto service = Make();
  std::vector<UserUpdateChoice> first, second, info;
  service->showUpdateFound(Item(), {}, Reply(first));
  service->showUpdateFound(Item(), {}, Reply(second));
  service->installFoundUpdate();
  EXPECT_TRUE(first.empty());  // dropped, never answered
  EXPECT_EQ(second, std::vector{UserUpdateChoice::install});

  service->resetToIdle();
  service->showUpdateFound(Item(/*information_only=*/true), {}, Reply(info));
  EXPECT_EQ(info, std::vector{UserUpdateChoice::dismiss});
  EXPECT_EQ(service->phase.value(), Phase::idle());
  EXPECT_TRUE(host_.alerts.empty());
}

TEST_F(AppUpdateServiceTest, RequiredUpdateIsDemandedOnceAndInstalledWithoutAClick) {
  auto service = Make();
  service->requireUpdate();
  service->requireUpdate();
  ASSERT_EQ(host_.alerts.size(), 1u);
  EXPECT_EQ(host_.activations, 1);
  EXPECT_TRUE(service->isUpdateRequired.value());
  EXPECT_EQ(updater_->checks, 1);  // "Update" checks at once
  EXPECT_TRUE(service->installsWhenFound());

  std::vector<UserUpdateChoice> answers;
  service->showUserInitiatedUpdateCheck([] {});
  service->showUpdateFound(Item(), {}, Reply(answers));
  EXPECT_EQ(answers, std::vector{UserUpdateChoice::install});
  EXPECT_EQ(service->phase.value(), Phase::downloading());
  EXPECT_FALSE(service->installsWhenFound());
  EXPECT_EQ(host_.terminations, 0);
}

TEST_F(AppUpdateServiceTest, QuitOnTheDemandEndsTheApp) {
  auto service = Make();
  host_.presses = {1};
  service->requireUpdate();
  EXPECT_EQ(host_.terminations, 1);
  EXPECT_EQ(updater_->checks, 0);
}

TEST_F(AppUpdateServiceTest, AFailedRequiredCheckKeepsInstallingTheNextFoundUpdate) {
  auto service = Make();
  service->requireUpdate();
  service->showUserInitiatedUpdateCheck([] {});
  bool acknowledged = false;
  service->showUpdaterError(base::Error("could not reach the update server"),
                            [&] { acknowledged = true; });
  EXPECT_TRUE(acknowledged);
  ASSERT_EQ(host_.alerts.size(), 2u);
  EXPECT_EQ(host_.alerts[1],
            (UpdateAlert{"Couldn't update direri", "could not reach the update server", {}}));
  EXPECT_EQ(service->phase.value(), Phase::idle());
  EXPECT_TRUE(service->installsWhenFound());

  std::vector<UserUpdateChoice> answers;
  service->showUpdateFound(Item(), {}, Reply(answers));  // a background check finds one
  EXPECT_EQ(answers, std::vector{UserUpdateChoice::install});
}

TEST_F(AppUpdateServiceTest, BackgroundErrorsAreOnlyLogged) {
  auto service = Make();
  bool acknowledged = false;
  service->showUpdaterError(base::Error("update feed: HTTP status 503"),
                            [&] { acknowledged = true; });
  EXPECT_TRUE(acknowledged);
  EXPECT_TRUE(host_.alerts.empty());
  EXPECT_EQ(host_.logs.back(),
            "[update] Background update check failed: update feed: HTTP status 503");
}

TEST_F(AppUpdateServiceTest, NoUpdateAlertsSayWhetherOneIsRequired) {
  auto service = Make();
  service->showUserInitiatedUpdateCheck([] {});
  int acknowledged = 0;
  service->showUpdateNotFound(base::Error("none"), [&] { ++acknowledged; });
  ASSERT_EQ(host_.alerts.size(), 1u);
  EXPECT_EQ(host_.alerts[0],
            (UpdateAlert{"You're up to date", "direri 1.4.2 (812) is the latest version.", {}}));
  EXPECT_EQ(service->phase.value(), Phase::idle());

  service->requireUpdate();
  service->showUserInitiatedUpdateCheck([] {});
  service->showUpdateNotFound(base::Error("none"), [&] { ++acknowledged; });
  EXPECT_EQ(host_.alerts.back(),
            (UpdateAlert{"No update available yet",
                         "The required update for direri isn't published yet. Try again later "
                         "from the direri menu.",
                         {}}));
  EXPECT_EQ(acknowledged, 2);
  EXPECT_FALSE(service->installsWhenFound());
  EXPECT_TRUE(service->isUpdateRequired.value());
  EXPECT_EQ(host_.terminations, 0);  // the app keeps running
}

// The server refuses this version: the API client's mapping recognises the status and demands
// the update, once however many calls are refused.
TEST_F(AppUpdateServiceTest, AServerThatRefusesThisVersionDemandsAnUpdate) {
  testkit::FakeApiServer server;
  const std::string path = "/users.v1.UsersAPI/GetMe";
  server.Fail(path, grpc::StatusCode::FAILED_PRECONDITION, "update required: 1.5 or later");
  services::CallOptions options;
  options.timeout = std::chrono::seconds(20);
  options.metadata = {{"authorization", "Bearer test-token"},
                      {"x-direri-client", "mac"},
                      {"x-direri-build", "812"}};
  services::Client client(*services::Describe("users.v1.UsersAPI"), server.Connect(), options);
  auto service = Make();
  host_.presses = {0, 0};
  for (int i = 0; i < 2; ++i) {
    users::v1::GetMeRequest request;
    users::v1::GetMeResponse response;
    const grpc::Status status = client.Call("GetMe", request, response);
    ASSERT_EQ(status.error_code(), grpc::StatusCode::FAILED_PRECONDITION);
    if (IsUpdateRequired(status)) service->requireUpdate();
  }
  ASSERT_EQ(host_.alerts.size(), 1u);
  EXPECT_EQ(host_.alerts[0].messageText, "Update required");
  EXPECT_EQ(updater_->checks, 1);

  struct Case {
    grpc::StatusCode code;
    const char* message;
    bool required;
  };
  for (const Case& c :
       {Case{grpc::StatusCode::FAILED_PRECONDITION, "update required", true},
        Case{grpc::StatusCode::FAILED_PRECONDITION, "Update required: 2.0", false},
        Case{grpc::StatusCode::FAILED_PRECONDITION, "please update required", false},
        Case{grpc::StatusCode::INVALID_ARGUMENT, "update required", false}}) {
    EXPECT_EQ(IsUpdateRequired(grpc::Status(c.code, c.message)), c.required) << c.message;
  }
}

}  // namespace
}  // namespace core

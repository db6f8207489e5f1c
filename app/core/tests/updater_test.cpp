#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/core/app_update_service.h"
#include "app/core/main_queue.h"
#include "app/core/updater.h"
#include "base/base64.h"
#include "base/posix/files.h"
#include "platform/scheduler/virtual_scheduler.h"
#include "platform/updates/tests/test_archives.h"
#include "platform/updates/tests/test_signing.h"
#include "testkit/fake_http_server.h"
#include "testkit/temp_folder.h"

namespace core {
namespace {

namespace fs = std::filesystem;
namespace updates = platform::updates;
using Phase = AppUpdateService::Phase;

class RecordingHost final : public UpdateHost {
 public:
  int runModal(const UpdateAlert& alert) override {
    alerts.push_back(alert);
    return 0;
  }
  void activateIgnoringOtherApps() override {}
  void terminate() override { ++terminations; }
  void log(std::string_view line) override { logs.emplace_back(line); }

  std::vector<UpdateAlert> alerts;
  std::vector<std::string> logs;
  int terminations = 0;
};

std::string FeedOf(const std::vector<updates::FeedItem>& items) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& item : items) {
    nlohmann::json entry = {{"version", item.version}, {"build", item.build}};
    if (!item.url.empty()) entry["url"] = item.url;
    if (item.size != 0) entry["size"] = item.size;
    if (!item.sha256.empty()) entry["sha256"] = item.sha256;
    if (!item.signature.empty()) entry["signature"] = base::EncodeBase64(item.signature);
    if (item.release_notes) entry["release_notes"] = *item.release_notes;
    list.push_back(entry);
  }
  return nlohmann::json{{"format", 1}, {"items", list}}.dump();
}

// The service and the real updater against a feed and archives on a loopback HTTP server, with
// the app installed in a folder of its own.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.path();
    root_ = dir_ / "apps" / "Direri";
    fs::create_directories(root_);
    ASSERT_TRUE(base::posix::ReplaceFile(root_ / "Direri", "old program", 0755));
    downloads_ = dir_ / "private";
    fs::create_directories(downloads_);
    ::chmod(downloads_.c_str(), 0700);
    good_archive_ = updates::testing::TarGz({
        {.name = "Direri", .contents = "new program", .perm = 0755},
        {.name = "lib/libx.so", .contents = "library"},
    });
  }
  void TearDown() override { service_.reset(); }

  void Start(const std::vector<updates::FeedItem>& items, bool package_managed = false) {
    http_.Serve("/feed.json", FeedOf(items), "application/json");
    UpdaterSettings settings{
        .feedURL = http_.Url("/feed.json"),
        .publicKey = key_.PublicKeyBase64(),
        .host = {.build = 812, .architecture = "x86_64", .system_version = "2.36"},
        .installation = {.root = root_,
                         .executable = root_ / "Direri",
                         .package_managed = package_managed},
        .downloads = downloads_,
        .relaunch = [this](const fs::path& executable) -> base::Result<void> {
          relaunched_.push_back(executable);
          return {};
        },
    };
    service_ = std::make_unique<AppUpdateService>(AppUpdateService::Options{
        .environment = AppEnvironment::production,
        .currentVersion = "1.4.2 (812)",
        .host = &host_,
        .makeUpdater = [&](UpdaterUserDriver& driver) {
          return std::make_unique<Updater>(settings, driver, main_, scheduler_);
        }});
    main_.RunPending();
  }

  updates::FeedItem Item(std::string_view archive, std::string target, std::int64_t build = 900) {
    http_.Serve(target, std::string(archive), "application/gzip");
    return updates::testing::SignedItem(key_, archive, http_.Url(target), build);
  }

  // Checks as the user does, clicks "install" on a found update, and runs the main thread
  // until the service is idle again.
  void CheckAndWait() {
    service_->checkForUpdates();
    auto settled = [&] {
      const auto kind = service_->phase.value().kind;
      return kind == Phase::Kind::idle || kind == Phase::Kind::available;
    };
    ASSERT_TRUE(main_.RunUntil(settled));
    if (service_->phase.value() == Phase::available()) {
      service_->installFoundUpdate();
      ASSERT_TRUE(main_.RunUntil([&] { return service_->phase.value() == Phase::idle(); }));
    }
    main_.RunPending();
  }

  std::string Installed() {
    auto text = base::posix::ReadFile(root_ / "Direri");
    return text ? *text : "<missing>";
  }
  // Nothing left behind: no download, no staging folder.
  void ExpectNoLeftovers() {
    EXPECT_TRUE(fs::is_empty(downloads_));
    for (const auto& entry : fs::directory_iterator(dir_ / "apps")) {
      EXPECT_EQ(entry.path().filename(), "Direri");
    }
  }

  testkit::TempFolder folder_;
  fs::path dir_, root_, downloads_;
  std::string good_archive_;
  updates::testing::SigningKey key_;
  testkit::FakeHttpServer http_;
  ManualMainQueue main_;
  platform::scheduler::VirtualScheduler scheduler_;
  RecordingHost host_;
  std::vector<fs::path> relaunched_;
  std::unique_ptr<AppUpdateService> service_;
};

TEST_F(UpdaterTest, ASignedUpdateIsVerifiedUnpackedSwappedInAndRelaunched) {
  auto item = Item(good_archive_, "/d/good.tar.gz");
  item.release_notes = "Faster.";
  Start({item});
  std::vector<Phase::Kind> kinds;
  auto subscription = service_->phase.Subscribe([&](const Phase& p) {
    if (kinds.empty() || kinds.back() != p.kind) kinds.push_back(p.kind);
  });
  service_->checkForUpdates();
  ASSERT_TRUE(main_.RunUntil([&] { return service_->phase.value() == Phase::available(); }));
  EXPECT_EQ(Installed(), "old program");  // nothing before the click
  service_->installFoundUpdate();
  ASSERT_TRUE(main_.RunUntil([&] { return !relaunched_.empty(); }));
  main_.RunPending();

  EXPECT_TRUE(host_.alerts.empty()) << host_.alerts[0].informativeText;
  EXPECT_EQ(Installed(), "new program");
  EXPECT_EQ(*base::posix::ReadFile(root_ / "lib/libx.so"), "library");
  EXPECT_EQ(relaunched_, std::vector{root_ / "Direri"});
  EXPECT_EQ(service_->phase.value(), Phase::idle());
  using K = Phase::Kind;
  EXPECT_EQ(kinds, (std::vector{K::idle, K::checking, K::available, K::downloading, K::extracting,
                                K::restarting, K::idle}));
  ExpectNoLeftovers();
}

TEST_F(UpdaterTest, TamperedForgedAndUnsignedUpdatesAreNeverUnpacked) {
  const std::string tampered = std::string(good_archive_).replace(good_archive_.size() / 2, 1, "X");
  const updates::testing::SigningKey stranger;
  const std::string evil =
      updates::testing::TarGz({{.name = "Direri", .contents = "evil", .perm = 0755}});

  struct Case {
    std::string name;
    std::function<updates::FeedItem()> item;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"tampered",
       [&] {
         auto item = Item(good_archive_, "/d/tampered.tar.gz");
         http_.Serve("/d/tampered.tar.gz", tampered, "application/gzip");
         return item;
       },
       "update archive checksum does not match the feed"},
      {"signed by another key",
       [&] {
         http_.Serve("/d/forged.tar.gz", evil, "application/gzip");
         return updates::testing::SignedItem(stranger, evil, http_.Url("/d/forged.tar.gz"), 900);
       },
       "update signature does not verify"},
      {"unsigned",
       [&] {
         auto item = Item(evil, "/d/unsigned.tar.gz");
         item.signature.clear();
         return item;
       },
       "update feed: item 0: \"signature\" is missing"},
      {"longer than announced",
       [&] {
         auto item = Item(good_archive_, "/d/long.tar.gz");
         http_.Serve("/d/long.tar.gz", good_archive_ + "more", "application/gzip");
         return item;
       },
       "update download: larger than announced"},
      {"shorter than announced",
       [&] {
         auto item = Item(good_archive_, "/d/short.tar.gz");
         http_.Serve("/d/short.tar.gz", good_archive_.substr(0, 10), "application/gzip");
         return item;
       },
       "update download: shorter than announced"},
      {"missing",
       [&] {
         auto item = Item(good_archive_, "/d/missing.tar.gz");
         http_.Serve("/d/missing.tar.gz", "gone", "text/plain", 404);
         return item;
       },
       "update download: HTTP status 404"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.alerts.clear();
    Start({c.item()});
    CheckAndWait();
    // An unsigned item makes the whole feed invalid: the check itself fails, shown alike.
    ASSERT_EQ(host_.alerts.size(), 1u);
    EXPECT_EQ(host_.alerts.back().messageText, "Couldn't update direri");
    EXPECT_NE(host_.alerts.back().informativeText.find(c.error), std::string::npos)
        << host_.alerts.back().informativeText;
    EXPECT_EQ(Installed(), "old program");
    EXPECT_TRUE(relaunched_.empty());
    ExpectNoLeftovers();
  }
}

TEST_F(UpdaterTest, ASignedArchiveWithAnEscapingEntryIsRefused) {
  const std::string archive = updates::testing::TarGz({
      {.name = "Direri", .contents = "new program", .perm = 0755},
      {.name = "../escaped", .contents = "x"},
  });
  Start({Item(archive, "/d/escape.tar.gz")});
  CheckAndWait();
  ASSERT_EQ(host_.alerts.size(), 1u);
  EXPECT_NE(host_.alerts[0].informativeText.find("climbs out of the folder"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "apps" / "escaped"));
  EXPECT_EQ(Installed(), "old program");
  ExpectNoLeftovers();
}

TEST_F(UpdaterTest, NoNewerBuildMeansUpToDate) {
  Start({Item(good_archive_, "/d/old.tar.gz", /*build=*/812)});
  CheckAndWait();
  ASSERT_EQ(host_.alerts.size(), 1u);
  EXPECT_EQ(host_.alerts[0].messageText, "You're up to date");
}

TEST_F(UpdaterTest, BackgroundChecksRunOnTheTimerAndWaitForAClick) {
  Start({Item(good_archive_, "/d/good.tar.gz")});
  scheduler_.Advance(std::chrono::minutes(1));
  ASSERT_TRUE(main_.RunUntil([&] { return service_->phase.value() == Phase::available(); }));
  EXPECT_TRUE(host_.alerts.empty());
  EXPECT_EQ(Installed(), "old program");
  EXPECT_EQ(scheduler_.pending(), 1u);  // the next check, a day later
}

TEST_F(UpdaterTest, BackgroundFailuresAreOnlyLogged) {
  Start({});
  http_.Serve("/feed.json", "not json", "application/json");
  scheduler_.Advance(std::chrono::minutes(1));
  ASSERT_TRUE(main_.RunUntil([&] { return !host_.logs.empty(); }));
  EXPECT_TRUE(host_.alerts.empty());
  EXPECT_EQ(host_.logs[0],
            "[update] Background update check failed: update feed: not a JSON document");
}

TEST_F(UpdaterTest, APackageInstallNeverUpdatesItself) {
  Start({Item(good_archive_, "/d/good.tar.gz")}, /*package_managed=*/true);
  ASSERT_EQ(host_.logs.size(), 1u);
  EXPECT_EQ(host_.logs[0],
            "[update] Direri updater failed to start: installed by the system's package manager, "
            "which updates it");
  service_->checkForUpdates();
  scheduler_.Advance(std::chrono::hours(48));
  main_.RunPending();
  EXPECT_EQ(service_->phase.value(), Phase::idle());
  EXPECT_TRUE(http_.Requests().empty());
}

}  // namespace
}  // namespace core

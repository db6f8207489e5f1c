#include "app/core/app_updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/private_dir.h"

namespace core {
namespace {

class CountingHost final : public UpdateHost {
 public:
  int runModal(const UpdateAlert&) override { return 0; }
  void activateIgnoringOtherApps() override {}
  void terminate() override { ++terminations; }
  void log(std::string_view) override {}
  int terminations = 0;
};

TEST(AppUpdaterSettings, ComeFromTheBuildKeysAndTheRunningProgram) {
  CountingHost host;
  BundleInfo bundle;
  auto defaults = AppUpdaterSettings(bundle, host);
  EXPECT_EQ(defaults.feedURL, kDefaultUpdateFeedURL);
  EXPECT_EQ(defaults.publicKey, "");
  EXPECT_EQ(defaults.host.build, 0);
  EXPECT_FALSE(defaults.host.architecture.empty());
  EXPECT_EQ(defaults.installation.executable, std::filesystem::canonical("/proc/self/exe"));
  EXPECT_EQ(defaults.installation.root, defaults.installation.executable.parent_path());
  EXPECT_FALSE(defaults.installation.package_managed);  // a build folder, not a package
  ASSERT_FALSE(defaults.downloads.empty());
  EXPECT_EQ(defaults.downloads, *base::PrivateDir() / "updates");
  struct stat info {};
  ASSERT_EQ(::stat(defaults.downloads.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  bundle.values[std::string(kUpdateFeedURLKey)] = "https://feed.example/f.json";
  bundle.values[std::string(kUpdatePublicKeyKey)] = "a2V5";
  for (const auto& [build, expected] : std::vector<std::pair<nlohmann::json, std::int64_t>>{
           {"812", 812}, {"81a", 0}, {812, 0}, {"", 0}}) {
    bundle.values["CFBundleVersion"] = build;
    auto settings = AppUpdaterSettings(bundle, host);
    EXPECT_EQ(settings.feedURL, "https://feed.example/f.json");
    EXPECT_EQ(settings.publicKey, "a2V5");
    EXPECT_EQ(settings.host.build, expected) << build;
  }
}

TEST(AppUpdaterSettings, RelaunchStartsTheProgramBeforeEndingThisOne) {
  CountingHost host;
  auto settings = AppUpdaterSettings(BundleInfo(), host);
  ASSERT_FALSE(settings.relaunch("/nonexistent/Direri"));
  EXPECT_EQ(host.terminations, 0);
  ASSERT_TRUE(settings.relaunch("/bin/true"));
  EXPECT_EQ(host.terminations, 1);
}

}  // namespace
}  // namespace core

#include "app/shell/app_services.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <QCoreApplication>

#include "app/core/app_environment.h"
#include "app/core/keychain_item.h"
#include "app/shell/qt_main_queue.h"
#include "app/shell/tests/test_application.h"
#include "testkit/temp_folder.h"

namespace shell {
namespace {

// Sets (or, with nullopt, unsets) an environment variable for the test's length.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(AppFoldersTest, FollowsTheXdgVariablesThenHome) {
  struct Case {
    std::optional<std::string> data, config, home;
    std::string support, defaults;  // "" when it fails
  };
  const Case cases[] = {
      {"/x/data", "/x/config", "/home/u", "/x/data/Direri", "/x/config/Direri/defaults.json"},
      {std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share/Direri",
       "/home/u/.config/Direri/defaults.json"},
      // Relative XDG values are ignored, as the XDG rules say.
      {"rel/data", "", "/home/u", "/home/u/.local/share/Direri",
       "/home/u/.config/Direri/defaults.json"},
      {std::nullopt, std::nullopt, std::nullopt, "", ""},
      {"/x/data", std::nullopt, "relative", "", ""},
  };
  for (const auto& c : cases) {
    ScopedVariable data("XDG_DATA_HOME", c.data), config("XDG_CONFIG_HOME", c.config),
        home("HOME", c.home);
    auto folders = AppFolders::FromEnvironment();
    SCOPED_TRACE(c.support);
    if (c.support.empty()) {
      EXPECT_FALSE(folders);
      continue;
    }
    ASSERT_TRUE(folders) << folders.error().message();
    EXPECT_EQ(folders->applicationSupport, c.support);
    EXPECT_EQ(folders->defaultsFile, c.defaults);
  }
}

class AppServicesTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = folder_.path();
    folders_ = {.applicationSupport = root_ / "data" / "Direri",
                .defaultsFile = root_ / "config" / "Direri" / "defaults.json"};
  }

  static unsigned Mode(const std::filesystem::path& path) {
    struct stat info = {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }

  TestApplication<> app_;
  QtMainQueue main_;
  testkit::TempFolder folder_;
  std::filesystem::path root_;
  AppFolders folders_;
};

TEST_F(AppServicesTest, MakesPrivateFoldersAndSharesThemThroughTheDependencies) {
  auto services = AppServices::Create(main_, folders_);
  ASSERT_TRUE(services) << services.error().message();
  EXPECT_EQ(Mode(folders_.applicationSupport), 0700u);
  EXPECT_EQ(Mode(folders_.defaultsFile.parent_path()), 0700u);

  core::Dependencies& dependencies = (*services)->dependencies();
  EXPECT_EQ(&dependencies.main, &main_);
  EXPECT_EQ(dependencies.applicationSupport, folders_.applicationSupport);
  EXPECT_EQ(dependencies.keychain.service(), core::BundleInfo::Main().Identifier());
  EXPECT_EQ(dependencies.appContext, nullptr);

  // Preferences go to the file, which a second start reads back.
  ASSERT_TRUE(dependencies.defaults.Set("launchCount", 3));
  services->reset();
  auto again = AppServices::Create(main_, folders_);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ((*again)->dependencies().defaults.Get("launchCount"), nlohmann::json(3));
}

TEST_F(AppServicesTest, KeepsADamagedPreferencesFileAndStartsAfresh) {
  std::filesystem::create_directories(folders_.defaultsFile.parent_path());
  std::ofstream(folders_.defaultsFile) << "{\"cut\": ";
  auto services = AppServices::Create(main_, folders_);
  ASSERT_TRUE(services) << services.error().message();
  EXPECT_FALSE((*services)->dependencies().defaults.Get("cut"));
  std::ifstream kept(folders_.defaultsFile.string() + ".corrupt");
  std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "{\"cut\": ");
}

TEST_F(AppServicesTest, FailsWhenTheDataFolderIsAFile) {
  std::filesystem::create_directories(folders_.applicationSupport.parent_path());
  std::ofstream(folders_.applicationSupport) << "not a folder";
  auto services = AppServices::Create(main_, folders_);
  ASSERT_FALSE(services);
  EXPECT_EQ(services.error().message(),
            "prepare the app's data folder: " + folders_.applicationSupport.string() +
                " is not a folder");
}

}  // namespace
}  // namespace shell

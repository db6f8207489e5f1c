#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/posix/files.h"
#include "platform/updates/install.h"
#include "testkit/temp_folder.h"

namespace platform::updates {
namespace {

namespace fs = std::filesystem;

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = folder_.path(); }

  void WriteExecutable(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(base::posix::ReplaceFile(path, contents, 0755));
  }
  std::string Read(const fs::path& path) {
    auto text = base::posix::ReadFile(path);
    return text ? *text : "<missing>";
  }

  testkit::TempFolder folder_;
  fs::path dir_;
};

TEST_F(InstallTest, PackageInstallsAreRecognised) {
  const auto exe = dir_ / "home/app/Direri";
  WriteExecutable(exe, "old");
  const auto info = dir_ / "dpkg-info";
  fs::create_directories(info);
  ASSERT_TRUE(base::posix::ReplaceFile(info / "other.list", "/usr/bin/other\n"));

  auto own = LocateInstallation(exe, info);
  ASSERT_TRUE(own) << own.error().message();
  EXPECT_EQ(own->root, fs::canonical(dir_ / "home/app"));
  EXPECT_FALSE(own->package_managed);

  ASSERT_TRUE(
      base::posix::ReplaceFile(info / "direri.list", "/.\n" + fs::canonical(exe).string() + "\n"));
  auto listed = LocateInstallation(exe, info);
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->package_managed);

  auto system = LocateInstallation("/usr/bin/env", dir_ / "none");
  ASSERT_TRUE(system);
  EXPECT_TRUE(system->package_managed);
}

TEST_F(InstallTest, SwapPutsTheNewFolderInPlaceAndDropsTheOld) {
  const auto root = dir_ / "app";
  WriteExecutable(root / "Direri", "old");
  auto staged = MakeStagingFolder(root);
  ASSERT_TRUE(staged) << staged.error().message();
  EXPECT_EQ(staged->parent_path(), dir_);
  WriteExecutable(*staged / "Direri", "new");
  WriteExecutable(*staged / "lib/libx.so", "lib");

  ASSERT_TRUE(SwapFolder(*staged, root, "Direri"));
  EXPECT_EQ(Read(root / "Direri"), "new");
  EXPECT_EQ(Read(root / "lib/libx.so"), "lib");
  EXPECT_FALSE(fs::exists(*staged));
}

TEST_F(InstallTest, SwapRefusesAFolderWithoutTheProgram) {
  const auto root = dir_ / "app";
  WriteExecutable(root / "Direri", "old");
  auto staged = MakeStagingFolder(root);
  ASSERT_TRUE(staged);
  ASSERT_TRUE(base::posix::ReplaceFile(*staged / "Direri", "not executable", 0644));
  auto result = SwapFolder(*staged, root, "Direri");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "update does not contain Direri");
  EXPECT_EQ(Read(root / "Direri"), "old");
}

}  // namespace
}  // namespace platform::updates

#include "base/private_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "testkit/scoped_env.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder for one test, removed afterwards.
class PrivateDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/private-dir-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  static mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
  }

  fs::path root_;
};

using testkit::ScopedEnv;

TEST_F(PrivateDirTest, MadeUnderTheRuntimeFolderWithOwnerOnlyMode) {
  const ScopedEnv runtime("XDG_RUNTIME_DIR", root_.c_str());
  const mode_t old_mask = ::umask(0);
  const auto dir = base::PrivateDir();
  ::umask(old_mask);
  ASSERT_TRUE(dir) << dir.error().message();
  EXPECT_EQ(*dir, root_ / "direri");
  EXPECT_EQ(ModeOf(*dir), 0700u);
  // A second call finds the same folder.
  EXPECT_EQ(base::PrivateDir().value(), *dir);
}

TEST_F(PrivateDirTest, WithoutARuntimeFolderUsesAPerUserFolderInTheTemporaryFolder) {
  const ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  const ScopedEnv temp("TMPDIR", root_.c_str());
  const auto dir = base::PrivateDir();
  ASSERT_TRUE(dir) << dir.error().message();
  EXPECT_EQ(*dir, root_ / ("direri-" + std::to_string(::geteuid())));
  EXPECT_EQ(ModeOf(*dir), 0700u);

  // A relative runtime folder does not count.
  const ScopedEnv relative("XDG_RUNTIME_DIR", "relative/run");
  EXPECT_EQ(base::PrivateDir().value(), *dir);
}

TEST_F(PrivateDirTest, AnOpenModeOfOursIsNarrowed) {
  const fs::path dir = root_ / "open";
  ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  ASSERT_TRUE(base::EnsurePrivateDir(dir));
  EXPECT_EQ(ModeOf(dir), 0700u);
}

TEST_F(PrivateDirTest, RefusesALinkAFileAndAFolderOfAnotherUser) {
  const fs::path target = root_ / "target";
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  const fs::path link = root_ / "link";
  fs::create_directory_symlink(target, link);
  auto result = base::EnsurePrivateDir(link);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "private folder " + link.string() + " is a symbolic link");

  const fs::path file = root_ / "file";
  std::ofstream(file) << "x";
  result = base::EnsurePrivateDir(file);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "private folder " + file.string() + " is not a folder");

  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  const fs::path foreign = root_ / "foreign";
  ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  result = base::EnsurePrivateDir(foreign);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "private folder " + foreign.string() + " belongs to another user");
}

TEST_F(PrivateDirTest, AMissingParentIsAnError) {
  const auto result = base::EnsurePrivateDir(root_ / "missing" / "direri");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "mkdir " + (root_ / "missing" / "direri").string() + ": no such file or directory");
}

}  // namespace

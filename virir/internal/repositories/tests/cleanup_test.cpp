#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "virir/internal/repositories/session.h"
#include "virir/internal/repositories/tests/temp_folder.h"

namespace repositories {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

class CleanupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Result<Session> made = NewSession();
    ASSERT_TRUE(made);
    session_ = *made;
  }
  testing::TempFolder folder_;
  testing::TempFolder outside_;  // stands for what links point at
  Session session_;
};

TEST_F(CleanupTest, RemovesTreesAndFilesAndToleratesWhatIsGone) {
  const fs::path tree = folder_.path() / "zeru-tree";
  fs::create_directories(tree / "a/b");
  WriteFile(tree / "a/b/file", "x");
  const fs::path file = folder_.path() / "single.txt";
  WriteFile(file, "y");
  const fs::path gone = folder_.path() / "gone";
  fs::create_directory(gone);
  ASSERT_TRUE(session_.RegisterTemporaryPath(tree.string()));
  ASSERT_TRUE(session_.RegisterTemporaryPath(file.string()));
  ASSERT_TRUE(session_.RegisterTemporaryPath(gone.string()));
  ASSERT_TRUE(session_.RegisterTemporaryPath((folder_.path() / "never/made").string()));
  fs::remove(gone);

  base::Result<void> cleaned = session_.CleanupTemporaryPaths();
  ASSERT_TRUE(cleaned) << cleaned.error().message();
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(session_.ContainsTemporaryPath(tree.string()));

  // Registered later: the next clean-up's.
  fs::create_directory(tree);
  ASSERT_TRUE(session_.RegisterTemporaryPath(tree.string()));
  EXPECT_TRUE(session_.CleanupTemporaryPaths());
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_TRUE(session_.CleanupTemporaryPaths());  // nothing left to do
}

TEST_F(CleanupTest, NeverFollowsALinkInsideARegisteredFolder) {
  const fs::path target = outside_.path() / "keep";
  fs::create_directory(target);
  WriteFile(target / "precious", "data");
  const fs::path tree = folder_.path() / "zeru-work";
  fs::create_directories(tree / "sub");
  fs::create_directory_symlink(target, tree / "sub/link-to-folder");
  fs::create_symlink(target / "precious", tree / "link-to-file");
  const fs::path link = folder_.path() / "registered-link";
  fs::create_directory_symlink(target, link);
  ASSERT_TRUE(session_.RegisterTemporaryPath(tree.string()));
  ASSERT_TRUE(session_.RegisterTemporaryPath(link.string()));

  ASSERT_TRUE(session_.CleanupTemporaryPaths());
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_TRUE(fs::exists(target / "precious"));
}

TEST_F(CleanupTest, RefusesAPathWhoseParentBecameALinkOutside) {
  const fs::path target = outside_.path() / "victim";
  fs::create_directory(target);
  WriteFile(target / "precious", "data");
  const fs::path parent = folder_.path() / "zeru-parent";
  fs::create_directory(parent);
  ASSERT_TRUE(session_.RegisterTemporaryPath((parent / "precious").string()));
  // The parent is swapped for a link to a folder outside the session's folders.
  fs::remove(parent);
  fs::create_directory_symlink("/etc", parent);

  base::Result<void> cleaned = session_.CleanupTemporaryPaths();
  ASSERT_FALSE(cleaned);
  EXPECT_EQ(cleaned.error().message(), "remove temporary path \"" + (parent / "precious").string() +
                                           "\": path is outside the session's folders");
  EXPECT_TRUE(fs::exists("/etc"));
  EXPECT_TRUE(fs::exists(target / "precious"));
}

TEST_F(CleanupTest, JoinsEveryFailureOnItsOwnLine) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may remove from a read-only folder";
  const fs::path locked = folder_.path() / "locked";
  fs::create_directories(locked / "a");
  fs::create_directories(locked / "b");
  WriteFile(locked / "a/file", "x");
  WriteFile(locked / "b/file", "x");
  ASSERT_TRUE(session_.RegisterTemporaryPath((locked / "a").string()));
  ASSERT_TRUE(session_.RegisterTemporaryPath((locked / "b").string()));
  fs::permissions(locked / "a", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(locked / "b", fs::perms::owner_read | fs::perms::owner_exec);

  base::Result<void> cleaned = session_.CleanupTemporaryPaths();
  fs::permissions(locked / "a", fs::perms::owner_all);
  fs::permissions(locked / "b", fs::perms::owner_all);
  ASSERT_FALSE(cleaned);
  const std::string a = (locked / "a").string();
  const std::string b = (locked / "b").string();
  EXPECT_EQ(cleaned.error().message(),
            "remove temporary path \"" + a + "\": remove " + a + "/file: permission denied\n" +
                "remove temporary path \"" + b + "\": remove " + b + "/file: permission denied");
}

}  // namespace
}  // namespace repositories

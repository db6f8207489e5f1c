#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testkit/temp_folder.h"
#include "virir/internal/repositories/session.h"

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
  testkit::TempFolder folder_;
  testkit::TempFolder outside_;  // stands for what links point at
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

TEST_F(CleanupTest, JoinsEveryFailureOnItsOwnLineAndRemovesTheRest) {
  const fs::path a = folder_.path() / "a";
  const fs::path b = folder_.path() / "b";
  const fs::path fine = folder_.path() / "fine";
  for (const fs::path& folder : {a, b, fine}) fs::create_directory(folder);
  for (const fs::path& path : {a / "x", b / "y", fine / "z"}) {
    WriteFile(path, "x");
    ASSERT_TRUE(session_.RegisterTemporaryPath(path.string()));
  }
  // Both parents swapped for links to system folders.
  fs::remove_all(a);
  fs::create_directory_symlink("/etc", a);
  fs::remove_all(b);
  fs::create_directory_symlink("/usr", b);

  base::Result<void> cleaned = session_.CleanupTemporaryPaths();
  ASSERT_FALSE(cleaned);
  EXPECT_EQ(cleaned.error().message(), "remove temporary path \"" + (a / "x").string() +
                                           "\": path is outside the session's folders\n" +
                                           "remove temporary path \"" + (b / "y").string() +
                                           "\": path is outside the session's folders");
  EXPECT_FALSE(fs::exists(fine / "z"));
}

}  // namespace
}  // namespace repositories

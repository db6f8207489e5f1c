#include "virir/internal/repositories/session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/temp_folder.h"
#include "virir/internal/repositories/paths.h"

namespace repositories {
namespace {

Session MakeSession(const RootTable& defaults = {}, const RootTable& overrides = {}) {
  base::Result<Session> session = NewSession(defaults, overrides);
  EXPECT_TRUE(session.has_value()) << session.error().message();
  return session.value_or(Session());
}

TEST(RepositorySessionTest, KeysAreTrimmedAndLowerCasedAndPathsCleaned) {
  Session session = MakeSession();
  ASSERT_TRUE(session.SetOverride(" Web ", "  /Users/me/web/  "));
  EXPECT_EQ(session.GetRepoPath("WEB"), "/Users/me/web");
  EXPECT_EQ(session.Roots(), (RootTable{{"web", "/Users/me/web"}}));

  // Full Unicode lower-casing, not ASCII only.
  ASSERT_TRUE(session.SetOverride("ÉCOLE", "/srv//a/./b/../c/"));
  EXPECT_EQ(session.GetRepoPath("école"), "/srv/a/c");

  // A copy of the table does not change the session.
  RootTable copy = session.Roots();
  copy["web"] = "/elsewhere";
  EXPECT_EQ(session.GetRepoPath("web"), "/Users/me/web");
}

TEST(RepositorySessionTest, SetOverrideRefusesBadInputAndStoresNothing) {
  struct Case {
    std::string key;
    std::string path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"  ", "/a", "repository key is required"},
      {"Web", "  ", "repository root path is required for \"web\""},
      {"Web", "code/web", "repository root path must be absolute for \"web\""},
      {"", "code/web", "repository key is required"},  // the key is checked first
  };
  for (const Case& c : cases) {
    Session session = MakeSession();
    base::Result<void> set = session.SetOverride(c.key, c.path);
    ASSERT_FALSE(set) << c.key << " " << c.path;
    EXPECT_EQ(set.error().message(), c.error);
    EXPECT_TRUE(session.Roots().empty());
  }
}

TEST(RepositorySessionTest, NewSessionAppliesBothTablesAndRefusesDuplicates) {
  base::Result<Session> duplicate = NewSession({{"Web", "/a"}, {"web", "/b"}});
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().message(), "duplicate repository key \"web\"");

  Session session = MakeSession({{"web", "/a"}, {"api", "/api"}}, {{"WEB", "/b"}});
  EXPECT_EQ(session.GetRepoPath("web"), "/b");  // the second table wins
  EXPECT_EQ(session.GetRepoPath("api"), "/api");

  base::Result<Session> relative = NewSession({{"web", "rel"}});
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().message(), "repository root path must be absolute for \"web\"");
}

TEST(RepositorySessionTest, ReplaceRootsIsAllOrNothingAndDropsAMissingActiveKey) {
  Session session = MakeSession({{"web", "/web"}, {"api", "/api"}});
  ASSERT_TRUE(session.SetActive("web"));

  base::Result<void> refused = session.ReplaceRoots({{"web", "/new"}, {"docs", "docs"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "repository \"docs\" needs a key and an absolute root path");
  EXPECT_EQ(session.Roots(), (RootTable{{"api", "/api"}, {"web", "/web"}}));
  EXPECT_EQ(session.ActiveKey(), "web");

  ASSERT_TRUE(session.ReplaceRoots({{"Web", "/new/"}, {"docs", "/docs"}}));
  EXPECT_EQ(session.ActiveRepoPath(), "/new");  // still present: kept

  ASSERT_TRUE(session.ReplaceRoots({{"docs", "/docs"}}));
  EXPECT_EQ(session.ActiveKey(), "");
  EXPECT_EQ(session.ActiveRepoPath(), "");
}

TEST(RepositorySessionTest, ActiveKeyFollowsRemovalAndRefusedChoices) {
  Session session = MakeSession({{"web", "/web"}, {"api", "/api"}});
  ASSERT_TRUE(session.SetActive(" WEB "));
  EXPECT_EQ(session.ActiveRepoPath(), "/web");

  base::Result<void> missing = session.SetActive("docs");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "repository path is not configured for \"docs\"");
  EXPECT_EQ(session.ActiveKey(), "web");

  EXPECT_FALSE(session.RemoveOverride("docs"));
  EXPECT_TRUE(session.RemoveOverride("Web"));
  EXPECT_EQ(session.ActiveKey(), "");
  EXPECT_EQ(session.ActiveRepoPath(), "");
  EXPECT_EQ(session.GetRepoPath("api"), "/api");
}

TEST(RepositorySessionTest, AbsentSessionReadsEmptyAndRefusesWrites) {
  Session absent;
  EXPECT_FALSE(absent);
  EXPECT_EQ(absent.GetRepoPath("web"), "");
  EXPECT_TRUE(absent.Roots().empty());
  EXPECT_EQ(absent.ActiveKey(), "");
  EXPECT_EQ(absent.ActiveRepoPath(), "");
  EXPECT_FALSE(absent.RemoveOverride("web"));
  EXPECT_FALSE(absent.ContainsTemporaryPath("/tmp"));
  EXPECT_TRUE(absent.CleanupTemporaryPaths());
  absent.KillTrackedProcessGroups();
  absent.TrackProcessGroup(::getpid())();
  for (const base::Result<void>& refused :
       {absent.SetOverride("web", "/web"), absent.ReplaceRoots({}), absent.SetActive("web"),
        absent.RegisterTemporaryPath("/tmp/a")}) {
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "repository session is nil");
  }
}

TEST(RepositorySessionTest, CleanPathTable) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/", "/"},
      {"//", "/"},
      {"/a/", "/a"},
      {"/a//b/./c", "/a/b/c"},
      {"/a/b/../c", "/a/c"},
      {"/a/../..", "/"},
      {"/../a", "/a"},
      {"/a/.b/..c", "/a/.b/..c"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CleanPath(in), out) << in;
}

class TemporaryPathTest : public ::testing::Test {
 protected:
  testkit::TempFolder folder_;
  Session session_ = MakeSession();
};

TEST_F(TemporaryPathTest, ContainmentIsByWholeElements) {
  const std::string a = folder_ / "a";
  ASSERT_TRUE(session_.RegisterTemporaryPath("  " + a + "/  "));
  ASSERT_TRUE(session_.RegisterTemporaryPath(a));  // one entry
  EXPECT_TRUE(session_.ContainsTemporaryPath(a));
  EXPECT_TRUE(session_.ContainsTemporaryPath(a + "/b/c"));
  EXPECT_TRUE(session_.ContainsTemporaryPath(a + "/b/../c"));
  EXPECT_FALSE(session_.ContainsTemporaryPath(a + "b"));
  EXPECT_FALSE(session_.ContainsTemporaryPath(folder_.path().string()));
  EXPECT_FALSE(session_.ContainsTemporaryPath(a.substr(1)));  // relative
  EXPECT_FALSE(session_.ContainsTemporaryPath(""));
  EXPECT_FALSE(session_.ContainsTemporaryPath(" " + a));  // not trimmed
}

TEST_F(TemporaryPathTest, RegistrationAcceptsOnlyPathsInsideTheSessionsFolders) {
  namespace fs = std::filesystem;
  const char* tmpdir_env = std::getenv("TMPDIR");
  const std::string tmp = (tmpdir_env != nullptr && tmpdir_env[0] == '/') ? tmpdir_env : "/tmp";
  const std::string repo = folder_ / "repo";
  fs::create_directories(repo + "/src");
  fs::create_symlink("/etc", folder_ / "to-etc");
  ASSERT_TRUE(session_.SetOverride("repo", repo));
  ASSERT_TRUE(session_.SetOverride("outside", "/nonexistent-direri-repo"));
  const char* home = std::getenv("HOME");

  struct Case {
    std::string path;
    bool accepted;
  };
  std::vector<Case> cases = {
      {"/", false},
      {tmp, false},
      {tmp + "/", false},
      {tmp + "/a", true},
      {tmp + "/a/../..", false},
      {tmp + "/zeru-x/not/made/yet", true},
      {"/etc/passwd", false},
      {"/usr", false},
      {folder_ / "to-etc", true},           // the link itself: removed, never followed
      {folder_ / "to-etc/passwd", false},   // a link in the parent is resolved first
      {folder_ / "to-etc/../etc/x", true},  // cleaned lexically first: inside the test folder
      {repo, false},
      {repo + "/src", true},
      {repo + "/src/..", false},
      {"/nonexistent-direri-repo", false},  // a repository root outside the temporary folder
      {"/nonexistent-direri-repo/build", true},
      {"/nonexistent-direri-repo-2/build", false},
  };
  if (home != nullptr && home[0] == '/' && std::string(home) != "/") {
    cases.push_back({home, false});
    cases.push_back({fs::path(home).parent_path().string(), false});
  }
  for (const Case& c : cases) {
    base::Result<void> registered = session_.RegisterTemporaryPath(c.path);
    EXPECT_EQ(registered.has_value(), c.accepted) << c.path;
    if (!registered) {
      EXPECT_EQ(registered.error().message(),
                "temporary path \"" + CleanPath(c.path) + "\" is outside the session's folders");
    }
  }
  for (const std::string relative : {"", "  ", "tmp/a", "./a"}) {
    base::Result<void> registered = session_.RegisterTemporaryPath(relative);
    ASSERT_FALSE(registered) << relative;
    EXPECT_EQ(registered.error().message(), "temporary path must be absolute");
  }
}

}  // namespace
}  // namespace repositories

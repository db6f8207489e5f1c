#include "schemas/rules/artifacts/diff_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rules::artifacts {
namespace {

using Args = std::vector<std::string>;

TEST(CheckPatchCommandTest, Table) {
  const struct {
    std::string program;
    Args args;
    bool accepted;
  } cases[] = {
      {"git", {"diff", "main...HEAD"}, true},
      {"/usr/bin/git", {"show", "HEAD~1"}, true},
      {"gh", {"pr", "diff", "12"}, true},
      {"git", {"diff", "--", "--name-only"}, true},  // a path after "--"
      {"git", {"log", "-p"}, false},
      {"gh", {"pr", "view"}, false},
      {"git", {"diff", "--name-only"}, false},
      {"git", {"diff", "--name-status"}, false},
      {"git", {"diff", "--word-diff=color"}, false},
      {"git", {"show", "--color-words"}, false},
      {"bash", {"-c", "git diff"}, false},
  };
  for (const auto& c : cases) {
    const auto result = CheckPatchCommand(c.program, c.args);
    EXPECT_EQ(result.has_value(), c.accepted) << c.program << " " << PatchCommandText(c.args);
  }
  const auto refused = CheckPatchCommand("git", Args{"diff", "--name-only"});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(kNotAPatchCommand));
  EXPECT_EQ(refused.error().message(),
            "`git diff --name-only` does not print a patch; use git diff, git show or gh pr "
            "diff, without --name-only, --word-diff or --color-words");
}

TEST(DiffTitleTest, CommandAndTitle) {
  const Args args = {"pr", "diff", "https://github.com/acme/tool/pull/12"};
  EXPECT_EQ(PatchCommandText(args), "pr diff https://github.com/acme/tool/pull/12");
  EXPECT_EQ(DiffTitle("gh", args), "gh pr diff @gh/acme/tool/pull/12");
  EXPECT_EQ(DiffTitle("git", Args{"diff", "main...HEAD"}), "git diff main...HEAD");
  EXPECT_EQ(PatchCommandText(Args{}), "");
}

TEST(BranchRangeBaseTest, Table) {
  const struct {
    Args args;
    std::optional<std::string> base;
  } cases[] = {
      {{"diff", "main..."}, "main"},
      {{"diff", "origin/main...HEAD"}, "origin/main"},
      {{"diff", "--stat", "main...", "--", "src"}, "main"},
      {{"diff", "main...feature"}, std::nullopt},
      {{"diff", "main..HEAD"}, std::nullopt},
      {{"diff", "main...", "HEAD"}, std::nullopt},  // two revisions
      {{"diff", "...HEAD"}, std::nullopt},
      {{"show", "main..."}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BranchRangeBase("git", c.args), c.base) << PatchCommandText(c.args);
  }
  EXPECT_EQ(BranchRangeBase("gh", Args{"diff", "main..."}), std::nullopt);
}

TEST(DiffReplaceKeyTest, BranchThenPullRequestThenCommand) {
  EXPECT_EQ(DiffReplaceKey("acme/tool", "diff main...", "feature/x", 12),
            "branch/acme/tool/feature/x");
  EXPECT_EQ(DiffReplaceKey("acme/tool", "pr diff 12", std::nullopt, 12), "pr/acme/tool/12");
  EXPECT_EQ(DiffReplaceKey("tool", "diff HEAD~1", std::nullopt, std::nullopt),
            "diff/tool/diff HEAD~1");
  EXPECT_TRUE(PullRequestBaseMatches("main", "origin/main"));
  EXPECT_TRUE(PullRequestBaseMatches("main", "main"));
  EXPECT_FALSE(PullRequestBaseMatches("main", "upstream/main"));
}

}  // namespace
}  // namespace rules::artifacts

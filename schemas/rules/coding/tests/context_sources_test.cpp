#include "schemas/rules/coding/context_sources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace rules::coding {
namespace {

using common::v1::CODING_ENGINE_ANTIGRAVITY;
using common::v1::CODING_ENGINE_CLAUDE_CODE;
using common::v1::CODING_ENGINE_CODEX;
using common::v1::CODING_ENGINE_PI;
using common::v1::CODING_ENGINE_PRIME_VIRIR;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> Firsts(const std::vector<ContextCandidate>& candidates) {
  std::vector<std::string> out;
  for (const auto& c : candidates) out.push_back(c.paths.front());
  return out;
}

const ContextSearch kSearch{"/Users/a", "/Users/a/src/app", "/Users/a/src", "/Users/a/.codex"};

TEST(ContextFiles, ClaudeWalksFromHomeAndIgnoresTheDisableFlag) {
  const auto candidates = ContextFileCandidates(CODING_ENGINE_CLAUDE_CODE, kSearch, true);
  EXPECT_THAT(
      Firsts(candidates),
      ElementsAre("/Users/a/.claude/CLAUDE.md", "/Users/a/CLAUDE.md", "/Users/a/.claude/CLAUDE.md",
                  "/Users/a/CLAUDE.local.md", "/Users/a/src/CLAUDE.md",
                  "/Users/a/src/.claude/CLAUDE.md", "/Users/a/src/CLAUDE.local.md",
                  "/Users/a/src/app/CLAUDE.md", "/Users/a/src/app/.claude/CLAUDE.md",
                  "/Users/a/src/app/CLAUDE.local.md"));

  // Outside the home folder the walk starts at the top-level folder.
  const ContextSearch outside{"/Users/a", "/Volumes/disk/app", std::nullopt, ""};
  const auto walked = Firsts(ContextFileCandidates(CODING_ENGINE_CLAUDE_CODE, outside, false));
  EXPECT_EQ(walked[1], "/Volumes/CLAUDE.md");
  EXPECT_EQ(walked.back(), "/Volumes/disk/app/CLAUDE.local.md");
}

TEST(ContextFiles, CodexTakesTheFirstNonEmptyOfEachFolder) {
  const auto candidates = ContextFileCandidates(CODING_ENGINE_CODEX, kSearch, false);
  ASSERT_EQ(candidates.size(), 3u);
  EXPECT_THAT(candidates[0].paths,
              ElementsAre("/Users/a/.codex/AGENTS.override.md", "/Users/a/.codex/AGENTS.md"));
  EXPECT_TRUE(candidates[0].non_empty);
  EXPECT_EQ(candidates[2].paths[1], "/Users/a/src/app/AGENTS.md");

  // Without a git root, the repository folder alone.
  ContextSearch no_git = kSearch;
  no_git.git_root.reset();
  EXPECT_EQ(ContextFileCandidates(CODING_ENGINE_CODEX, no_git, false).size(), 2u);
  EXPECT_EQ(ContextFileCandidates(CODING_ENGINE_ANTIGRAVITY, no_git, false).size(), 3u);
}

TEST(ContextFiles, PiHonoursTheDisableFlagAndPrimeDoesNot) {
  EXPECT_THAT(ContextFileCandidates(CODING_ENGINE_PI, kSearch, true), IsEmpty());
  const auto pi = ContextFileCandidates(CODING_ENGINE_PI, kSearch, false);
  EXPECT_THAT(Firsts(pi), ElementsAre("/Users/a/.pi/virir/AGENTS.md", "/AGENTS.md",
                                      "/Users/AGENTS.md", "/Users/a/AGENTS.md",
                                      "/Users/a/src/AGENTS.md", "/Users/a/src/app/AGENTS.md"));
  EXPECT_THAT(pi[1].paths, ElementsAre("/AGENTS.md", "/AGENTS.MD", "/CLAUDE.md", "/CLAUDE.MD"));
  const auto prime = ContextFileCandidates(CODING_ENGINE_PRIME_VIRIR, kSearch, true);
  EXPECT_EQ(prime.front().paths.front(), "/Users/a/.prime/virir/AGENTS.md");
}

TEST(ContextSources, EachPathOnceAndTheDocumentLast) {
  const std::vector<std::string> found = {"/Users/a/.claude/CLAUDE.md", "/Users/a/src/AGENTS.md",
                                          "/Users/a/.claude/CLAUDE.md"};
  const auto sources = ContextSources(found, InstructionDocument{"doc-1", "House rules"});
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0].id(), "file:/Users/a/.claude/CLAUDE.md");
  EXPECT_EQ(sources[0].display_name(), "CLAUDE.md");
  EXPECT_EQ(sources[1].file_path(), "/Users/a/src/AGENTS.md");
  EXPECT_EQ(sources[2].id(), "document:doc-1");
  EXPECT_EQ(sources[2].display_name(), "House rules");
  EXPECT_EQ(sources[2].type(), common::v1::CODING_CONTEXT_SOURCE_TYPE_DOCUMENT);
}

}  // namespace
}  // namespace rules::coding

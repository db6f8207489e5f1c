#include "schemas/rules/artifacts/diff_context.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "schemas/rules/artifacts/diff_parse.h"

namespace rules::artifacts {
namespace {

using common::v1::DiffHunk;

// 31 lines: "line 1" to "line 30", with line 3 "line three", line 14 "line fourteen" and
// "inserted" after it.
std::string NewContent(bool final_newline = true) {
  std::string out;
  for (int i = 1; i <= 30; ++i) {
    if (i == 3) {
      out += "line three";
    } else if (i == 14) {
      out += "line fourteen\ninserted";
    } else {
      out += "line " + std::to_string(i);
    }
    if (i < 30 || final_newline) out += "\n";
  }
  return out;
}
// Its git blob ids (SHA-1 and SHA-256), and the SHA-1 id without the final line feed.
constexpr char kSha1[] = "aa0089e2fb29d3c9db167a45ed82ef35b46bf234";
constexpr char kSha256[] = "a2f0902d6378d27e037b635c8ae62bff72b2d422c26e9f1369c94a4467ced17d";
constexpr char kSha1NoNewline[] = "c7b225651e70fc755ca41e69770fb8a738028480";

// Two hunks ten lines apart; the second adds a line.
std::string Patch(const std::string& blob_id, const std::string& mode = " 100644",
                  const std::string& status_lines = "") {
  return "diff --git a/f.txt b/f.txt\n" + status_lines + "index 1234567.." + blob_id + mode +
         "\n--- a/f.txt\n+++ b/f.txt\n"
         "@@ -3 +3 @@\n-line 3\n+line three\n"
         "@@ -14 +14,2 @@\n-line 14\n+line fourteen\n+inserted\n";
}

std::vector<std::pair<uint32_t, uint32_t>> Numbers(
    const google::protobuf::RepeatedPtrField<common::v1::DiffLine>& lines) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const auto& line : lines) out.emplace_back(line.old_number(), line.new_number());
  return out;
}

ParsedPatch WithContext(const std::string& patch, const std::string& content) {
  ParsedPatch parsed = ParsePatch(patch);
  AddContext(parsed, {{0, content}});
  return parsed;
}

TEST(AddContextTest, PlacesLinesAroundHunks) {
  const ParsedPatch parsed = WithContext(Patch(kSha1), NewContent());
  const auto& hunks = parsed.artifact.files(0).hunks();
  ASSERT_EQ(hunks.size(), 2);
  // Before a hunk at line 3: lines 1 and 2.
  ASSERT_EQ(hunks[0].context_before_size(), 2);
  EXPECT_EQ(hunks[0].context_before(0).text(), "line 1");
  EXPECT_EQ(hunks[0].context_before(0).kind(), common::v1::DIFF_LINE_KIND_CONTEXT);
  // The ten lines between the hunks go to the first hunk's context after.
  ASSERT_EQ(hunks[0].context_after_size(), 10);
  EXPECT_EQ(hunks[0].context_after(0).text(), "line 4");
  EXPECT_EQ(hunks[0].context_after(9).text(), "line 13");
  EXPECT_EQ(hunks[1].context_before_size(), 0);
  // After the second hunk the old numbers trail the new ones by the inserted line, up to the end.
  ASSERT_EQ(hunks[1].context_after_size(), 16);
  EXPECT_EQ(Numbers(hunks[1].context_after())[0], std::pair(15u, 16u));
  EXPECT_EQ(Numbers(hunks[1].context_after())[15], std::pair(30u, 31u));
  EXPECT_FALSE(hunks[1].context_after(15).no_newline());
}

TEST(AddContextTest, LastLineWithoutLineFeed) {
  const ParsedPatch parsed = WithContext(Patch(kSha1NoNewline), NewContent(false));
  const auto& after = parsed.artifact.files(0).hunks(1).context_after();
  ASSERT_EQ(after.size(), 16);
  EXPECT_TRUE(after[15].no_newline());
  EXPECT_FALSE(after[14].no_newline());
}

TEST(AddContextTest, Sha256BlobIds) {
  const ParsedPatch parsed = WithContext(Patch(kSha256), NewContent());
  EXPECT_EQ(parsed.artifact.files(0).hunks(0).context_before_size(), 2);
}

TEST(AddContextTest, ContentThatDoesNotMatchGivesNone) {
  std::string changed = NewContent();
  changed.replace(changed.find("line fourteen"), 13, "line 14");  // the working copy differs
  const struct {
    std::string name;
    std::string patch;
    std::string content;
  } cases[] = {
      {"working copy differs", Patch(kSha1), changed},
      {"other blob id", Patch("bb0089e2fb"), NewContent()},
      {"lfs pointer", Patch("c6f560ebb4c5d"),
       "version https://git-lfs.github.com/spec/v1\noid sha256:abc\nsize 12\n"},
      {"added file", Patch(kSha1, "", "new file mode 100644\n"), NewContent()},
      {"symlink mode", Patch(kSha1, " 120000"), NewContent()},
      {"short blob id", Patch("aa0089"), NewContent()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedPatch parsed = WithContext(c.patch, c.content);
    for (const DiffHunk& hunk : parsed.artifact.files(0).hunks()) {
      EXPECT_EQ(hunk.context_before_size() + hunk.context_after_size(), 0);
    }
  }
}

TEST(QualifiesForContextTest, Table) {
  const ParsedPatch good = ParsePatch(Patch(kSha1));
  EXPECT_TRUE(QualifiesForContext(good.artifact.files(0), good.facts[0]));
  const struct {
    std::string name;
    std::string blob_id;
    std::string mode;
    bool qualifies;
  } cases[] = {
      {"seven digits", "aa0089e", "100644", true},
      {"executable", kSha1, "100755", true},
      {"no mode", kSha1, "", true},
      {"six digits", "aa0089", "100644", false},
      {"all zeros", "0000000", "100644", false},
      {"not hexadecimal", "aa0089g", "100644", false},
      {"submodule", kSha1, "160000", false},
  };
  for (const auto& c : cases) {
    PatchFileFacts facts = good.facts[0];
    facts.new_blob_id = c.blob_id;
    facts.new_mode = c.mode;
    EXPECT_EQ(QualifiesForContext(good.artifact.files(0), facts), c.qualifies) << c.name;
  }
  PatchFileFacts uneven = good.facts[0];
  uneven.hunks_add_up = false;
  EXPECT_FALSE(QualifiesForContext(good.artifact.files(0), uneven));
}

TEST(AddContextTest, StopsBeforeHunksLeftOutAndWhereOutputWasCut) {
  ParsedPatch dropped = ParsePatch(Patch(kSha1));
  dropped.facts[0].first_dropped_hunk_line = 20;  // a hunk at line 20 was left out
  AddContext(dropped, {{0, NewContent()}});
  EXPECT_EQ(dropped.artifact.files(0).hunks(1).context_after_size(), 4);  // lines 16 to 19

  ParsedPatch cut = ParsePatch(Patch(kSha1));
  cut.output_cut = true;
  AddContext(cut, {{0, NewContent()}});
  EXPECT_EQ(cut.artifact.files(0).hunks(1).context_after_size(), 0);
  EXPECT_EQ(cut.artifact.files(0).hunks(0).context_after_size(), 10);
}

// 4,000 lines, every 120th (from line 60) changed. Its git blob id is kSpacedSha1.
constexpr char kSpacedSha1[] = "932f82c1270ae31b0382b5d98082adfa2cb994ad";
std::string SpacedContent() {
  std::string out;
  for (int i = 1; i <= 4000; ++i) {
    out += (i % 120 == 60 ? "changed " : "line ") + std::to_string(i) + "\n";
  }
  return out;
}
std::string SpacedFile(const std::string& name, int hunks) {
  std::string out =
      "diff --git a/" + name + " b/" + name + "\nindex 1234567.." + kSpacedSha1 + " 100644\n";
  for (int k = 0; k < hunks; ++k) {
    const std::string n = std::to_string(60 + 120 * k);
    out += "@@ -" + n + " +" + n + " @@\n-line " + n + "\n+changed " + n + "\n";
  }
  return out;
}

TEST(ContextBudgetTest, AHunkThatDoesNotFitEndsAllContext) {
  // 32 files of one hunk each: every one is planned (estimates of 50), and each hunk takes 100
  // lines (50 before, 50 after), so the 31st does not fit.
  std::string patch;
  std::map<size_t, std::string> contents;
  for (int i = 0; i < 32; ++i) {
    patch += SpacedFile("f" + std::to_string(i), 1);
    contents[static_cast<size_t>(i)] = SpacedContent();
  }
  ParsedPatch parsed = ParsePatch(patch);
  ASSERT_EQ(PlanContextReads(parsed).size(), 32u);
  AddContext(parsed, contents);
  int total = 0;
  for (int i = 0; i < 32; ++i) {
    const auto& hunk = parsed.artifact.files(i).hunks(0);
    const int lines = hunk.context_before_size() + hunk.context_after_size();
    EXPECT_EQ(lines, i < 30 ? 100 : 0) << i;
    total += lines;
  }
  EXPECT_EQ(total, 3000);
}

TEST(ContextBudgetTest, FilesBeyondThePlanGetNone) {
  // 33 hunks 120 lines apart: an estimate of 50 + 32 × 100, over 3,000.
  ParsedPatch parsed = ParsePatch(SpacedFile("a", 33));
  EXPECT_TRUE(PlanContextReads(parsed).empty());
  AddContext(parsed, {{0, SpacedContent()}});
  EXPECT_EQ(parsed.artifact.files(0).hunks(0).context_before_size(), 0);
}

TEST(ContextBudgetTest, EstimatesAndPlanning) {
  const ParsedPatch parsed = ParsePatch(Patch(kSha1));
  // 2 lines before the first hunk, 10 between the two.
  EXPECT_EQ(EstimatedContextLines(parsed.artifact.files(0)), 12u);

  // Far-apart hunks: 50 before the first, 100 before each later one.
  std::string far = "diff --git a/f b/f\nindex 1234567..89abcdef 100644\n";
  for (int i = 0; i < 30; ++i) {
    const std::string line = std::to_string(1000 + i * 1000);
    far += "@@ -" + line + " +" + line + " @@\n-a\n+b\n";
  }
  std::string patch;
  for (int i = 0; i < 3; ++i) patch += far;
  const ParsedPatch many = ParsePatch(patch);
  EXPECT_EQ(EstimatedContextLines(many.artifact.files(0)), 50u + 29u * 100u);
  // 2,950 stays below 3,000; two such files do not.
  const auto reads = PlanContextReads(many);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].file_index, 0u);
  EXPECT_EQ(reads[0].blob_id, "89abcdef");
}

}  // namespace
}  // namespace rules::artifacts

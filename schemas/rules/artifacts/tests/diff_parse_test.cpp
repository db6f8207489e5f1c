#include "schemas/rules/artifacts/diff_parse.h"

#include <gmock/gmock.h>
#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "schemas/rules/artifacts/diff_limits.h"
#include "testkit/bytes.h"

namespace rules::artifacts {
namespace {

using common::v1::DiffFile;
using common::v1::DiffLine;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string Json(const google::protobuf::Message& message) {
  google::protobuf::util::JsonPrintOptions options;
  options.add_whitespace = true;
  return testkit::Json(message, options);
}

// A modified file with one hunk of `removed` removed lines and `added` added lines.
std::string FilePatch(const std::string& path, int removed, int added) {
  std::string out = "diff --git a/" + path + " b/" + path +
                    "\nindex 1234567..89abcde 100644\n--- a/" + path + "\n+++ b/" + path + "\n";
  out += "@@ -1," + std::to_string(removed) + " +1," + std::to_string(added) + " @@\n";
  for (int i = 0; i < removed; ++i) out += "-old " + std::to_string(i) + "\n";
  for (int i = 0; i < added; ++i) out += "+new " + std::to_string(i) + "\n";
  return out;
}

TEST(ParsePatchTest, GoldenPatch) {
  const std::string patch = ReadFile(ARTIFACTS_TEST_DATA "/golden.patch");
  ASSERT_FALSE(patch.empty());
  const ParsedPatch parsed = ParsePatch(patch);
  const std::string json = Json(parsed.artifact);
  const std::string golden_path = ARTIFACTS_TEST_DATA "/golden.json";
  if (std::getenv("UPDATE_GOLDEN") != nullptr) std::ofstream(golden_path) << json;
  EXPECT_EQ(json, ReadFile(golden_path));

  ASSERT_EQ(parsed.facts.size(), 8u);
  EXPECT_EQ(parsed.facts[0].new_blob_id, "9c2f7d4");
  EXPECT_EQ(parsed.facts[0].new_mode, "100644");
  EXPECT_TRUE(parsed.facts[0].hunks_add_up);
  EXPECT_EQ(parsed.facts[1].new_mode, "");
  EXPECT_EQ(parsed.files_read, 8u);
  EXPECT_FALSE(parsed.output_cut);
}

struct FileCase {
  std::string name;
  std::string patch;
  common::v1::DiffFileStatus status;
  std::string path;
  std::string old_path;
  bool binary;
  int hunks;
};

class FileCaseTest : public testing::TestWithParam<FileCase> {};

TEST_P(FileCaseTest, StatusAndPaths) {
  const FileCase& c = GetParam();
  const ParsedPatch parsed = ParsePatch(c.patch);
  ASSERT_EQ(parsed.artifact.files_size(), 1);
  const DiffFile& file = parsed.artifact.files(0);
  EXPECT_EQ(file.status(), c.status);
  EXPECT_EQ(file.path(), c.path);
  EXPECT_EQ(file.old_path(), c.old_path);
  EXPECT_EQ(file.binary(), c.binary);
  EXPECT_EQ(file.hunks_size(), c.hunks);
  EXPECT_EQ(file.language(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileCaseTest,
    testing::Values(
        FileCase{"Added",
                 "diff --git a/n.go b/n.go\nnew file mode 100644\n--- /dev/null\n+++ b/n.go\n@@ "
                 "-0,0 +1 @@\n+x\n",
                 common::v1::DIFF_FILE_STATUS_ADDED, "n.go", "", false, 1},
        FileCase{"Deleted",
                 "diff --git a/d.go b/d.go\ndeleted file mode 100644\n--- a/d.go\n+++ "
                 "/dev/null\n@@ -1 +0,0 @@\n-x\n",
                 common::v1::DIFF_FILE_STATUS_DELETED, "d.go", "", false, 1},
        FileCase{
            "RenamedWithoutHunks",
            "diff --git a/x.go b/y.go\nsimilarity index 100%\nrename from x.go\nrename to y.go\n",
            common::v1::DIFF_FILE_STATUS_RENAMED, "y.go", "x.go", false, 0},
        // Rename lines carry no side prefix: a real directory named "a" stays.
        FileCase{"RenamedInOneLetterDirectory",
                 "diff --git a/a/x.go b/a/y.go\nrename from a/x.go\nrename to a/y.go\n",
                 common::v1::DIFF_FILE_STATUS_RENAMED, "a/y.go", "a/x.go", false, 0},
        FileCase{"Copied", "diff --git a/x.py b/y.py\ncopy from x.py\ncopy to y.py\n",
                 common::v1::DIFF_FILE_STATUS_COPIED, "y.py", "x.py", false, 0},
        FileCase{"ModeOnly", "diff --git a/run.sh b/run.sh\nold mode 100644\nnew mode 100755\n",
                 common::v1::DIFF_FILE_STATUS_MODIFIED, "run.sh", "", false, 0},
        // A hunk header after the binary marker is not read.
        FileCase{"Binary",
                 "diff --git a/i.png b/i.png\nindex 1..2 100644\nBinary files a/i.png and b/i.png "
                 "differ\n@@ -1 +1 @@\n-a\n+b\n",
                 common::v1::DIFF_FILE_STATUS_MODIFIED, "i.png", "", true, 0},
        FileCase{"GitBinaryPatch",
                 "diff --git a/i.png b/i.png\nnew file mode 100644\nGIT binary patch\nliteral "
                 "3\nKcmZ?w\n\nliteral 0\nHcmV?d00001\n\n",
                 common::v1::DIFF_FILE_STATUS_ADDED, "i.png", "", true, 0},
        FileCase{"QuotedPathWithSpace",
                 "diff --git \"a/caf\\303\\251 x.txt\" \"b/caf\\303\\251 x.txt\"\nold mode "
                 "100644\nnew mode 100755\n",
                 common::v1::DIFF_FILE_STATUS_MODIFIED, "caf\xc3\xa9 x.txt", "", false, 0},
        FileCase{"UnquotedPathWithSpace",
                 "diff --git a/my file.txt b/my file.txt\nold mode 100644\nnew mode 100755\n",
                 common::v1::DIFF_FILE_STATUS_MODIFIED, "my file.txt", "", false, 0},
        // --- and +++ give the paths over the first guess; a time stamp after a tab is cut.
        FileCase{"FileLinesWin",
                 "diff --git a/x b/x\n--- a/real.txt\t2024-01-01\n+++ b/real.txt\t2024-01-01\n@@ "
                 "-1 +1 @@\n-a\n+b\n",
                 common::v1::DIFF_FILE_STATUS_MODIFIED, "real.txt", "", false, 1},
        // A path that is not UTF-8 is made valid, so the artifact still encodes.
        FileCase{"PathNotUtf8",
                 "diff --git a/caf\xe9 b/caf\xe9\nold mode 100644\nnew mode 100755\n",
                 common::v1::DIFF_FILE_STATUS_MODIFIED, "caf\xef\xbf\xbd", "", false, 0}),
    [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

TEST(ParsePatchTest, HunkHeaderWithoutCountsMeansOne) {
  const ParsedPatch parsed = ParsePatch("diff --git a/x b/x\n@@ -5 +7 @@ func f()\n-a\n+b\n");
  ASSERT_EQ(parsed.artifact.files(0).hunks_size(), 1);
  const auto& hunk = parsed.artifact.files(0).hunks(0);
  EXPECT_EQ(hunk.old_start(), 5u);
  EXPECT_EQ(hunk.old_lines(), 1u);
  EXPECT_EQ(hunk.new_start(), 7u);
  EXPECT_EQ(hunk.new_lines(), 1u);
  EXPECT_EQ(hunk.section(), "func f()");
  EXPECT_EQ(hunk.lines(0).old_number(), 5u);
  EXPECT_EQ(hunk.lines(0).new_number(), 0u);
  EXPECT_EQ(hunk.lines(1).old_number(), 0u);
  EXPECT_EQ(hunk.lines(1).new_number(), 7u);
  EXPECT_TRUE(parsed.facts[0].hunks_add_up);
}

TEST(ParsePatchTest, LinesAreReadByTheHeaderCounts) {
  // "--- x" inside a hunk is a removed line "-- x"; an empty line is a context line; the hunk ends
  // when both counts are used up, so the lines after it are not part of it.
  const ParsedPatch parsed =
      ParsePatch("diff --git a/x b/x\n@@ -1,3 +1,2 @@\n--- x\n\n a\n+b\n+stray\n");
  const auto& file = parsed.artifact.files(0);
  ASSERT_EQ(file.hunks_size(), 1);
  const auto& lines = file.hunks(0).lines();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0].kind(), common::v1::DIFF_LINE_KIND_REMOVED);
  EXPECT_EQ(lines[0].text(), "-- x");
  EXPECT_EQ(lines[1].kind(), common::v1::DIFF_LINE_KIND_CONTEXT);
  EXPECT_EQ(lines[1].text(), "");
  EXPECT_EQ(lines[1].old_number(), 2u);
  EXPECT_EQ(lines[1].new_number(), 1u);
  EXPECT_EQ(lines[2].old_number(), 3u);
  EXPECT_EQ(file.additions(), 0u);
  EXPECT_EQ(file.deletions(), 1u);
  EXPECT_TRUE(parsed.facts[0].hunks_add_up);
}

TEST(ParsePatchTest, HunksWithBadCounts) {
  struct Case {
    std::string patch;
    size_t hunk_lines;
    bool adds_up;
  };
  const Case cases[] = {
      // Fewer lines than counted: the next file ends the hunk.
      {"diff --git a/x b/x\n@@ -1,5 +1,5 @@\n-a\n+b\ndiff --git a/y b/y\n", 2, false},
      // A removed line beyond the old count while new lines are still expected.
      {"diff --git a/x b/x\n@@ -1,1 +1,1 @@\n-a\n-b\n+c\n", 3, false},
      // A header line that is not a hunk line ends the hunk.
      {"diff --git a/x b/x\n@@ -1,2 +1,2 @@\n a\nindex 1..2\n", 1, false},
      // Numbers too large for 32 bits: not a hunk header, the lines are not read.
      {"diff --git a/x b/x\n@@ -4294967296,1 +1 @@\n-a\n+b\n", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patch);
    const ParsedPatch parsed = ParsePatch(c.patch);
    ASSERT_GE(parsed.artifact.files_size(), 1);
    const auto& file = parsed.artifact.files(0);
    size_t lines = 0;
    for (const auto& hunk : file.hunks()) lines += static_cast<size_t>(hunk.lines_size());
    EXPECT_EQ(lines, c.hunk_lines);
    EXPECT_EQ(parsed.facts[0].hunks_add_up, c.adds_up);
  }
}

TEST(ParsePatchTest, CombinedDiffsEndTheFileBefore) {
  // `git show` of a merge after a rename: the combined diff's header lines are not the renamed
  // file's.
  const ParsedPatch parsed = ParsePatch(
      "diff --git a/x b/y\nrename from x\nrename to y\ncommit 123\nMerge: 1 2\n\n    merge\n\n"
      "diff --cc z\nindex 1,2..3\n--- a/z\n+++ b/z\n@@@ -1,1 -1,1 +1,1 @@@\n- a\n +b\n");
  ASSERT_EQ(parsed.artifact.files_size(), 1);
  EXPECT_EQ(parsed.artifact.files(0).path(), "y");
  EXPECT_EQ(parsed.artifact.files(0).old_path(), "x");
  EXPECT_EQ(parsed.facts[0].new_blob_id, "");
  EXPECT_EQ(parsed.artifact.deletions(), 0u);
}

TEST(ParsePatchTest, NoNewlineMarkers) {
  const ParsedPatch parsed = ParsePatch(
      "diff --git a/x b/x\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n"
      "\\ No newline at end of file\n");
  const auto& lines = parsed.artifact.files(0).hunks(0).lines();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_FALSE(lines[0].no_newline());
  EXPECT_TRUE(lines[1].no_newline());
  EXPECT_TRUE(lines[2].no_newline());
}

TEST(ParsePatchTest, CarriageReturns) {
  // A file with CR LF line ends in an LF patch: the CR is part of the line's text.
  const ParsedPatch crlf_file =
      ParsePatch("diff --git a/x b/x\n@@ -1 +1 @@ section\r\n-a = 1\r\n+a = 2\r\n");
  const auto& hunk = crlf_file.artifact.files(0).hunks(0);
  EXPECT_EQ(hunk.section(), "section");
  EXPECT_EQ(hunk.lines(0).text(), "a = 1\r");
  EXPECT_EQ(hunk.lines(1).text(), "a = 2\r");
  EXPECT_EQ(hunk.lines(1).changes(0).start_utf8(), 4u);
  EXPECT_EQ(hunk.lines(1).changes(0).length_utf8(), 1u);

  // A patch whose own lines end in CR LF reads like the same patch with LF.
  const std::string lf =
      "diff --git a/x b/x\nindex 1234567..89abcde 100644\n--- a/x\n+++ b/x\n@@ -1 +1,2 @@\n+a\n"
      "\n\\ No newline at end of file\n";
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(ParsePatch(crlf).artifact.DebugString(), ParsePatch(lf).artifact.DebugString());
  const ParsedPatch from_crlf = ParsePatch(crlf);
  ASSERT_EQ(from_crlf.artifact.files(0).hunks(0).lines_size(), 2);
  EXPECT_TRUE(from_crlf.artifact.files(0).hunks(0).lines(1).no_newline());
  EXPECT_TRUE(from_crlf.facts[0].hunks_add_up);
  EXPECT_EQ(from_crlf.facts[0].new_mode, "100644");
}

TEST(ParsePatchTest, TextThatIsNotUtf8IsMadeValid) {
  const ParsedPatch parsed =
      ParsePatch("diff --git a/x b/x\n@@ -1 +1 @@\n-caf\xe9\n+caf\xc3\xa9\n");
  const auto& lines = parsed.artifact.files(0).hunks(0).lines();
  EXPECT_EQ(lines[0].text(), "caf\xef\xbf\xbd");
  std::string bytes;
  ASSERT_TRUE(parsed.artifact.SerializeToString(&bytes));
  common::v1::DiffArtifact decoded;
  EXPECT_TRUE(decoded.ParseFromString(bytes));
}

TEST(ParsePatchTest, FileLimit) {
  for (size_t count : {kMaxDiffFiles, kMaxDiffFiles + 1}) {
    std::string patch;
    for (size_t i = 0; i < count; ++i) patch += FilePatch("f" + std::to_string(i), 0, 1);
    const ParsedPatch parsed = ParsePatch(patch);
    EXPECT_EQ(parsed.artifact.files_size(), static_cast<int>(kMaxDiffFiles));
    EXPECT_EQ(parsed.facts.size(), kMaxDiffFiles);
    EXPECT_EQ(parsed.files_read, count);
    EXPECT_EQ(parsed.artifact.truncated(), count > kMaxDiffFiles) << count;
    // The totals count the files left out.
    EXPECT_EQ(parsed.artifact.additions(), count);
  }
}

TEST(ParsePatchTest, HunkOverTheFileLimitIsDroppedWhole) {
  for (int lines : {2000, 2001}) {
    const ParsedPatch parsed = ParsePatch(FilePatch("x", lines / 2, lines - lines / 2));
    const auto& file = parsed.artifact.files(0);
    const bool over = lines > 2000;
    EXPECT_EQ(file.hunks_size(), over ? 0 : 1) << lines;
    EXPECT_EQ(file.truncated(), over);
    EXPECT_EQ(parsed.artifact.truncated(), over);
    EXPECT_EQ(file.additions() + file.deletions(), static_cast<uint32_t>(lines));
    EXPECT_EQ(parsed.artifact.additions() + parsed.artifact.deletions(),
              static_cast<uint32_t>(lines));
  }
}

TEST(ParsePatchTest, HunksAfterADroppedHunkAreDropped) {
  std::string patch = "diff --git a/x b/x\n@@ -1,1500 +1,0 @@\n";
  for (int i = 0; i < 1500; ++i) patch += "-a\n";
  patch += "@@ -2000,600 +500,0 @@\n";
  for (int i = 0; i < 600; ++i) patch += "-b\n";
  patch += "@@ -3000,1 +900,1 @@\n-c\n+d\n";
  const ParsedPatch parsed = ParsePatch(patch);
  const auto& file = parsed.artifact.files(0);
  ASSERT_EQ(file.hunks_size(), 1);  // the third would fit, but follows a dropped one
  EXPECT_TRUE(file.truncated());
  EXPECT_EQ(file.deletions(), 2101u);
  EXPECT_EQ(file.additions(), 1u);
  EXPECT_EQ(parsed.facts[0].first_dropped_hunk_line, 501u);
}

TEST(ParsePatchTest, FilesShareTheHunkLineBudget) {
  // Three files of 2,000 lines use the budget up; the fourth keeps no hunk with lines.
  std::string patch;
  for (int i = 0; i < 4; ++i) patch += FilePatch("f" + std::to_string(i), 1000, 1000);
  const ParsedPatch parsed = ParsePatch(patch);
  ASSERT_EQ(parsed.artifact.files_size(), 4);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(parsed.artifact.files(i).hunks_size(), 1);
    EXPECT_FALSE(parsed.artifact.files(i).truncated());
  }
  EXPECT_EQ(parsed.artifact.files(3).hunks_size(), 0);
  EXPECT_TRUE(parsed.artifact.files(3).truncated());
  EXPECT_TRUE(parsed.artifact.truncated());
  EXPECT_EQ(parsed.artifact.additions(), 4000u);
}

TEST(ParsePatchTest, OutputOverTheLimitIsCut) {
  std::string patch = "diff --git a/x b/x\n@@ -1,1 +1,9999999 @@\n-a\n";
  while (patch.size() <= kMaxPatchBytes) patch += "+line of text\n";
  // The cut falls inside a line: that line is dropped, not kept short.
  patch.resize(kMaxPatchBytes + 5);
  const size_t kept_added = (patch.rfind('\n', kMaxPatchBytes) - patch.find("+line")) / 14 + 1;
  const ParsedPatch parsed = ParsePatch(patch);
  EXPECT_TRUE(parsed.output_cut);
  EXPECT_TRUE(parsed.artifact.truncated());
  EXPECT_EQ(parsed.artifact.additions(), kept_added);
  EXPECT_FALSE(parsed.facts[0].hunks_add_up);

  // Exactly at the limit nothing is cut.
  std::string exact = "diff --git a/x b/x\n@@ -0,0 +1 @@\n+";
  exact += std::string(kMaxPatchBytes - exact.size() - 1, 'a') + "\n";
  const ParsedPatch whole = ParsePatch(exact);
  EXPECT_FALSE(whole.output_cut);
  EXPECT_FALSE(whole.artifact.truncated());
  EXPECT_EQ(whole.artifact.additions(), 1u);
}

TEST(ReadPatchTest, Refusals) {
  auto empty = ReadPatch("commit 123\n\n    message only\n");
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().Is(kNoFileChanges));
  EXPECT_EQ(empty.error().message(), "the command printed no file changes");

  auto colored = ReadPatch("\x1b[1mdiff --git a/x b/x\x1b[m\n\x1b[32m+a\x1b[m\n");
  ASSERT_FALSE(colored);
  EXPECT_TRUE(colored.error().Is(kPatchHasColorCodes));
  EXPECT_EQ(colored.error().message(),
            "the patch has color codes; run the command without --color");

  // An escape sequence inside a line's text is content, not colour.
  EXPECT_TRUE(ReadPatch("diff --git a/x b/x\n@@ -0,0 +1 @@\n+\x1b[31mred\n"));
}

}  // namespace
}  // namespace rules::artifacts

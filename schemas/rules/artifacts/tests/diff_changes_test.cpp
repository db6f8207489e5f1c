#include "schemas/rules/artifacts/diff_changes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace rules::artifacts {
namespace {

using Range = std::optional<std::pair<uint32_t, uint32_t>>;

Range Of(const std::optional<common::v1::DiffRange>& range) {
  if (!range) return std::nullopt;
  return std::pair(range->start_utf8(), range->length_utf8());
}

TEST(ChangesOfPairTest, Table) {
  struct Case {
    std::string removed, added;
    Range removed_range, added_range;
  };
  const Case cases[] = {
      // The last character, a digit after a space: one byte on each side.
      {"value = 1", "value = 2", std::pair(8u, 1u), std::pair(8u, 1u)},
      // Unrelated lines: too different.
      {"return nil", "panic(err)", std::nullopt, std::nullopt},
      // A name lengthened by two letters: the whole longer name; nothing changed on the removed
      // line.
      {"call(count)", "call(countXY)", std::nullopt, std::pair(5u, 7u)},
      // One character against an empty line.
      {"x", "", std::nullopt, std::nullopt},
      {"", "", std::nullopt, std::nullopt},
      // A change inside a word widens to the word on both sides.
      {"let total = sum;", "let totals = sum;", std::nullopt, std::pair(4u, 6u)},
      {"let first = a;", "let frst = a;", std::pair(4u, 5u), std::nullopt},
      // Multi-byte characters are word bytes: a range never ends inside one.
      {"name = \"caf\xc3\xa9\"", "name = \"caf\xc3\xa8\"", std::pair(8u, 5u), std::pair(8u, 5u)},
      // A change that covers the whole line gets no range.
      {"alpha", "alphabet", std::nullopt, std::nullopt},
      // At the threshold: 4 × 2 = 8 is not less than 8; one byte longer is too different.
      {"a=xxxxxx", "a=yyyyyy", std::pair(2u, 6u), std::pair(2u, 6u)},
      {"a=xxxxxxx", "a=yyyyyyy", std::nullopt, std::nullopt},
      // The suffix does not overlap the prefix.
      {"aaa", "aaaa", std::nullopt, std::nullopt},
      {"x(aa);", "x(aaa);", std::nullopt, std::pair(2u, 3u)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed + " -> " + c.added);
    const PairChanges changes = ChangesOfPair(c.removed, c.added);
    EXPECT_EQ(Of(changes.removed), c.removed_range);
    EXPECT_EQ(Of(changes.added), c.added_range);
  }
}

TEST(AddLineChangesTest, PairsRunsOfRemovedThenAddedLines) {
  common::v1::DiffHunk hunk;
  const auto add = [&](common::v1::DiffLineKind kind, std::string text) {
    auto* line = hunk.add_lines();
    line->set_kind(kind);
    line->set_text(std::move(text));
  };
  add(common::v1::DIFF_LINE_KIND_REMOVED, "a = 1");
  add(common::v1::DIFF_LINE_KIND_REMOVED, "b = 1");
  add(common::v1::DIFF_LINE_KIND_REMOVED, "c = 1");
  add(common::v1::DIFF_LINE_KIND_ADDED, "a = 2");
  add(common::v1::DIFF_LINE_KIND_ADDED, "b = 2");
  add(common::v1::DIFF_LINE_KIND_CONTEXT, "d = 1");
  add(common::v1::DIFF_LINE_KIND_ADDED, "d = 2");  // follows a context line: no pair
  AddLineChanges(hunk);
  const int with_changes[] = {1, 1, 0, 1, 1, 0, 0};
  for (int i = 0; i < hunk.lines_size(); ++i) {
    EXPECT_EQ(hunk.lines(i).changes_size(), with_changes[i]) << i;
  }
  EXPECT_EQ(hunk.lines(3).changes(0).start_utf8(), 4u);
}

}  // namespace
}  // namespace rules::artifacts

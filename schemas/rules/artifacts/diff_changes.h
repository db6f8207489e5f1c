#pragma once

#include <optional>
#include <string_view>

#include "common/v1/artifact_types.pb.h"

// Intra-line changes: the part of a removed line and of the added line paired with it that
// differs, widened to whole words.
namespace rules::artifacts {

// The changed range of each line of a pair; nothing for a line whose changed part is empty or
// covers the whole line, and nothing on either side when the lines are too different (four
// times their common prefix and suffix is less than the longer line's length).
struct PairChanges {
  std::optional<common::v1::DiffRange> removed;
  std::optional<common::v1::DiffRange> added;
};
PairChanges ChangesOfPair(std::string_view removed, std::string_view added);

// Sets `changes` on the lines of `hunk.lines`: each run of removed lines followed directly by a
// run of added lines is paired line by line, as far as the shorter run goes. Earlier `changes`
// are replaced.
void AddLineChanges(common::v1::DiffHunk& hunk);

}  // namespace rules::artifacts

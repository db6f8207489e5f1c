#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "common/v1/artifact_types.pb.h"

// Reading the output of a patch command (`git diff`, `git show`, `gh pr diff`) into a diff
// artifact. The parser takes any bytes: it never fails, keeps at most the limits of
// diff_limits.h, and replaces bytes that are not UTF-8 in paths and texts with U+FFFD.
namespace rules::artifacts {

inline constexpr base::ErrorKind kPatchHasColorCodes{"patch has color codes"};
inline constexpr base::ErrorKind kNoFileChanges{"no file changes"};

// What the patch says about a file beyond its `DiffFile`: what adding context needs.
struct PatchFileFacts {
  std::string new_blob_id;   // the new side's blob id from the "index" line; empty when absent
  std::string new_mode;      // the new side's mode from the "index" line; empty when absent
  bool hunks_add_up = true;  // every hunk read has exactly the lines its header counts
  // The first new-file line at which a hunk left out by the limits sits; context after the
  // kept hunks stops before it.
  std::optional<uint64_t> first_dropped_hunk_line;
};

struct ParsedPatch {
  // Files, totals and `truncated`; `repo`, `command` and `pull_request` are the caller's.
  common::v1::DiffArtifact artifact;
  std::vector<PatchFileFacts> facts;  // one per file of `artifact.files`, in the same order
  size_t files_read = 0;              // files of the patch, those left out included
  bool output_cut = false;            // output beyond kMaxPatchBytes was dropped
};

// Reads `output`: files with their status, paths, hunks, numbered lines and intra-line changes,
// within the limits. Output beyond kMaxPatchBytes is dropped with the partial line it cuts.
ParsedPatch ParsePatch(std::string_view output);

// The same, refusing output in colour ("the patch has color codes; run the command without
// --color", kPatchHasColorCodes) and output without any file ("the command printed no file
// changes", kNoFileChanges).
base::Result<ParsedPatch> ReadPatch(std::string_view output);

// True when a line of `output` begins with a terminal colour sequence (ESC "["), as every line of
// a patch printed with --color does.
bool HasColorCodes(std::string_view output);

}  // namespace rules::artifacts

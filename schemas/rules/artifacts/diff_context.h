#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/v1/artifact_types.pb.h"
#include "schemas/rules/artifacts/diff_parse.h"

// Unchanged lines around each hunk, taken from the new side's content of a file. Reading the
// content (by blob id from the repository, the working copy or a pull request's head) is the
// caller's; these rules choose the files, check what was read and place the lines.
namespace rules::artifacts {

// True when `file` may get context: modified, renamed or copied, not binary, with hunks whose
// lines add up to their headers' counts, an "index" line naming a hexadecimal blob id of more
// than six digits that is not all zeros, and a mode that is empty, "100644" or "100755".
bool QualifiesForContext(const common::v1::DiffFile& file, const PatchFileFacts& facts);

// The unchanged lines `file` could take before its hunks: for each hunk the new-file lines
// between the previous hunk's end (or line 1) and the hunk, at most 50 before the first hunk and
// at most 100 before each later one.
uint64_t EstimatedContextLines(const common::v1::DiffFile& file);

// A file whose new-side content should be read, and the blob id to read it by.
struct ContextRead {
  size_t file_index = 0;
  std::string blob_id;
};

// The qualifying files in patch order, while the sum of their estimates stays below 3,000 lines.
std::vector<ContextRead> PlanContextReads(const ParsedPatch& patch);

// True when `content`, read for `file`, may give its context: at most 1 MiB, its git blob id
// (SHA-1 or SHA-256) begins with `blob_id`, valid UTF-8, not a Git LFS pointer, and every line of
// the hunks that is not removed equals the content's line of the same number.
bool ContentMatchesFile(const common::v1::DiffFile& file, std::string_view blob_id,
                        std::string_view content);

// Adds `context_before` and `context_after` to the hunks of the files whose content was read
// (`contents`, by file index), among those PlanContextReads chooses. Files are taken in order;
// before a hunk at most 50 lines, never
// reaching back into the previous hunk's context; after it at most 50, never reaching the next
// hunk (kept or left out), the end of the file, or past the last hunk when the output was cut
// there. All hunks share 3,000 lines: when a hunk's context does not fit in what is left, it and
// every later hunk get none. Content that fails ContentMatchesFile gives nothing.
void AddContext(ParsedPatch& patch, const std::map<size_t, std::string>& contents);

}  // namespace rules::artifacts

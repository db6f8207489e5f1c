#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/v1/artifact_types.pb.h"
#include "common/v1/theme_types.pb.h"

// Syntax colours on the lines of a diff. Each hunk is tokenized as two texts, its old side and
// its new side, and the spans are moved onto the lines they fall in. The tokenizer and the
// language a file name suggests come from the caller.
namespace rules::artifacts {

enum class DiffSide {
  kOld,  // removed and context lines
  kNew,  // added and context lines
};

// True when the hunk has lines of the side's own kind (removed for the old side, added for the
// new side); a side without them is not tokenized.
bool HunkSideHasOwnLines(const common::v1::DiffHunk& hunk, DiffSide side);

// The side's text: its lines of `context_before`, `lines` and `context_after`, in order, joined
// by line feeds.
std::string HunkSideText(const common::v1::DiffHunk& hunk, DiffSide side);

// Cuts `spans` (over HunkSideText of `side`) at line ends and sets them on the lines that take
// that side's colours, relative to each line's start: removed lines take the old side, added
// lines the new side, and context lines the new side, or the old side when the hunk has no added
// line. Spans that are out of order, overlap, are empty or reach past the text make the whole
// list unusable: nothing is set and the result is false.
bool SetHunkSideSpans(common::v1::DiffHunk& hunk, DiffSide side,
                      std::span<const common::v1::SyntaxTokenSpan> spans);

// Spans of `text` tokenized as `language`; nothing when tokenizing failed.
using DiffTokenizer = std::function<std::optional<std::vector<common::v1::SyntaxTokenSpan>>(
    std::string_view language, std::string_view text)>;

// Sets `language` and the line spans of a file that is not binary and has hunks, when `language`
// is not empty; a side whose tokenizing fails leaves its lines without spans.
void AddFileSyntax(common::v1::DiffFile& file, std::string_view language,
                   const DiffTokenizer& tokenize);

}  // namespace rules::artifacts

#include "schemas/rules/artifacts/diff_syntax.h"

#include <algorithm>
#include <cstdint>

namespace rules::artifacts {
namespace {

using common::v1::DiffHunk;
using common::v1::DiffLine;
using common::v1::SyntaxTokenSpan;

bool HasKind(const DiffHunk& hunk, common::v1::DiffLineKind kind) {
  return std::any_of(hunk.lines().begin(), hunk.lines().end(),
                     [&](const DiffLine& line) { return line.kind() == kind; });
}

bool OnSide(const DiffLine& line, DiffSide side) {
  switch (line.kind()) {
    case common::v1::DIFF_LINE_KIND_CONTEXT:
      return true;
    case common::v1::DIFF_LINE_KIND_REMOVED:
      return side == DiffSide::kOld;
    case common::v1::DIFF_LINE_KIND_ADDED:
      return side == DiffSide::kNew;
    default:
      return false;
  }
}

// Calls `visit` with each line of the side, in text order.
template <typename Hunk, typename Visit>
void ForEachSideLine(Hunk& hunk, DiffSide side, Visit visit) {
  for (auto* list :
       {hunk.mutable_context_before(), hunk.mutable_lines(), hunk.mutable_context_after()}) {
    for (auto& line : *list) {
      if (OnSide(line, side)) visit(line);
    }
  }
}

}  // namespace

bool HunkSideHasOwnLines(const DiffHunk& hunk, DiffSide side) {
  return HasKind(hunk, side == DiffSide::kOld ? common::v1::DIFF_LINE_KIND_REMOVED
                                              : common::v1::DIFF_LINE_KIND_ADDED);
}

std::string HunkSideText(const DiffHunk& hunk, DiffSide side) {
  std::string text;
  bool first = true;
  for (const auto* list : {&hunk.context_before(), &hunk.lines(), &hunk.context_after()}) {
    for (const DiffLine& line : *list) {
      if (!OnSide(line, side)) continue;
      if (!first) text += '\n';
      text += line.text();
      first = false;
    }
  }
  return text;
}

bool SetHunkSideSpans(DiffHunk& hunk, DiffSide side, std::span<const SyntaxTokenSpan> spans) {
  // Check the whole list first: it is used whole or not at all.
  uint64_t text_size = 0;
  bool first = true;
  ForEachSideLine(hunk, side, [&](DiffLine& line) {
    text_size += line.text().size() + (first ? 0 : 1);
    first = false;
  });
  uint64_t previous_end = 0;
  for (const SyntaxTokenSpan& span : spans) {
    const uint64_t start = span.start_utf8();
    const uint64_t end = start + span.length_utf8();
    if (span.length_utf8() == 0 || start < previous_end || end > text_size) return false;
    previous_end = end;
  }
  const bool context_takes_side =
      side == DiffSide::kNew || !HasKind(hunk, common::v1::DIFF_LINE_KIND_ADDED);
  size_t next = 0;
  uint64_t line_start = 0;
  ForEachSideLine(hunk, side, [&](DiffLine& line) {
    const uint64_t line_end = line_start + line.text().size();
    const bool takes = line.kind() != common::v1::DIFF_LINE_KIND_CONTEXT || context_takes_side;
    // Spans that end before this line are done; a span reaching over the line feed continues on
    // the next line.
    while (next < spans.size() &&
           uint64_t{spans[next].start_utf8()} + spans[next].length_utf8() <= line_start) {
      ++next;
    }
    if (takes) line.clear_spans();
    for (size_t i = next; i < spans.size() && spans[i].start_utf8() < line_end; ++i) {
      const uint64_t start = std::max<uint64_t>(spans[i].start_utf8(), line_start);
      const uint64_t end =
          std::min<uint64_t>(uint64_t{spans[i].start_utf8()} + spans[i].length_utf8(), line_end);
      if (!takes || end <= start) continue;
      SyntaxTokenSpan* out = line.add_spans();
      out->set_start_utf8(static_cast<uint32_t>(start - line_start));
      out->set_length_utf8(static_cast<uint32_t>(end - start));
      out->set_kind(spans[i].kind());
    }
    line_start = line_end + 1;
  });
  return true;
}

void AddFileSyntax(common::v1::DiffFile& file, std::string_view language,
                   const DiffTokenizer& tokenize) {
  if (file.binary() || file.hunks().empty() || language.empty()) return;
  file.set_language(std::string(language));
  for (DiffHunk& hunk : *file.mutable_hunks()) {
    for (DiffSide side : {DiffSide::kOld, DiffSide::kNew}) {
      if (!HunkSideHasOwnLines(hunk, side)) continue;
      const auto spans = tokenize(language, HunkSideText(hunk, side));
      if (spans) SetHunkSideSpans(hunk, side, *spans);
    }
  }
}

}  // namespace rules::artifacts

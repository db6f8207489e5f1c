#include "schemas/rules/theme/syntax_spans.h"

#include "base/utf8.h"
#include "schemas/rules/theme/fingerprint.h"

namespace rules::theme {

SpanCheck CheckSpans(std::string_view text, const SpanList& spans) {
  std::uint64_t previous_end = 0;
  for (int i = 0; i < spans.size(); ++i) {
    const auto& span = spans.Get(i);
    // 64-bit sums: a start near 2^32 plus a length must not wrap round to a small end.
    const std::uint64_t start = span.start_utf8();
    const std::uint64_t end = start + span.length_utf8();
    if (start < previous_end) return {SpanProblem::kOverlap, i};
    if (end > text.size()) return {SpanProblem::kPastEnd, i};
    if (!base::IsCodePointBoundary(text, start) || !base::IsCodePointBoundary(text, end)) {
      return {SpanProblem::kSplitsCodePoint, i};
    }
    previous_end = end;
  }
  return {};
}

SpanCheck CheckArtifact(std::string_view text, const common::v1::SyntaxArtifact& artifact) {
  if (artifact.source_fingerprint() != SourceFingerprint(text)) {
    return {SpanProblem::kFingerprintMismatch, -1};
  }
  return CheckSpans(text, artifact.spans());
}

std::vector<TextRun> LayOutRuns(std::size_t text_size, const SpanList& spans) {
  std::vector<TextRun> runs;
  std::uint32_t cursor = 0;
  const auto size = static_cast<std::uint32_t>(text_size);
  for (const auto& span : spans) {
    if (span.length_utf8() == 0) continue;
    if (span.start_utf8() > cursor) {
      runs.push_back({cursor, span.start_utf8() - cursor, {}});
    }
    runs.push_back({span.start_utf8(), span.length_utf8(), span.kind()});
    cursor = span.start_utf8() + span.length_utf8();
  }
  if (cursor < size) runs.push_back({cursor, size - cursor, {}});
  return runs;
}

}  // namespace rules::theme

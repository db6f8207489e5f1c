// Render sources from outside bytes (the binary form): the checks a reader runs before using
// spans, and the writer's span and text shaping over whatever text and spans arrive.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/v1/theme_types.pb.h"
#include "schemas/rules/theme/render_source.h"
#include "schemas/rules/theme/span_building.h"
#include "schemas/rules/theme/syntax_spans.h"

using namespace rules::theme;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Non-overlapping, ascending, and inside `limit` bytes.
void CheckOrdered(const std::vector<Span>& spans, std::uint64_t limit) {
  std::uint64_t previous_end = 0;
  for (const Span& span : spans) {
    Check(span.start_utf8() >= previous_end);
    previous_end = std::uint64_t{span.start_utf8()} + span.length_utf8();
    Check(previous_end <= limit);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  common::v1::RenderSource source;
  if (!source.ParseFromArray(data, static_cast<int>(size))) return 0;
  const std::string& text = source.text();

  (void)DisplayLanguage(source);
  (void)ClassifyDiffLine(text);
  (void)IsBlankText(text);
  const auto* artifact = UsableArtifact(source);
  const auto& spans = source.syntax_artifact().spans();
  if (CheckSpans(text, spans).ok()) {
    // The runs cover the text exactly, in order.
    std::uint64_t covered = 0;
    for (const TextRun& run : LayOutRuns(text.size(), spans)) {
      Check(run.start == covered && run.length > 0);
      covered += run.length;
    }
    Check(covered == text.size());
  } else {
    Check(artifact == nullptr);
  }

  // Writer side: captures made from the spans flatten to ordered spans inside their ranges.
  std::vector<Capture> captures;
  std::vector<Span> raw;
  std::uint64_t limit = 0;
  for (int i = 0; i < spans.size() && i < 512; ++i) {
    const auto& span = spans.Get(i);
    const std::uint64_t end = std::uint64_t{span.start_utf8()} + span.length_utf8();
    if (end > UINT32_MAX) continue;
    captures.push_back({span.start_utf8(), static_cast<std::uint32_t>(end), span.kind(),
                        static_cast<std::uint32_t>(i % 7)});
    raw.push_back(span);
    limit = std::max(limit, end);
  }
  const std::vector<Span> flat = FlattenCaptures(captures);
  CheckOrdered(flat, limit);
  if (flat.size() >= 2) {
    const std::uint32_t begin = flat.front().start_utf8();
    const std::uint32_t end = flat.back().start_utf8();
    CheckOrdered(SpliceSpans(flat, begin, end, flat), UINT32_MAX);
  }
  Check(CapSpans(raw).size() <= kMaxSpans);

  const std::string cut = TruncateSourceText(text);
  Check(cut.size() <= kMaxSourceBytes);
  if (text.size() <= kMaxSourceBytes) Check(cut == text);
  return 0;
}

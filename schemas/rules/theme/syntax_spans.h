#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <google/protobuf/repeated_field.h>
#include "common/v1/theme_types.pb.h"

// What a reader checks before it colours a text with syntax spans, and how it lays the spans
// over the text. A reader uses an artifact whole or not at all.

namespace rules::theme {

using SpanList = google::protobuf::RepeatedPtrField<common::v1::SyntaxTokenSpan>;

// Why spans cannot be used; kNone when they can.
enum class SpanProblem {
  kNone,
  kFingerprintMismatch,  // the artifact was computed over another text
  kOverlap,              // a span starts before the end of the span before it
  kPastEnd,              // a span ends after the end of the text
  kSplitsCodePoint,      // an end of a span falls inside an encoded code point
};

struct SpanCheck {
  SpanProblem problem = SpanProblem::kNone;
  int span_index = -1;  // the offending span, -1 for the fingerprint
  bool ok() const { return problem == SpanProblem::kNone; }
};

// Checks bare spans over `text` (such as the spans of a diff line): ascending and not
// overlapping, inside the text, and on code-point boundaries. Offsets count bytes.
SpanCheck CheckSpans(std::string_view text, const SpanList& spans);

// Checks an artifact against the text it is about to colour: the fingerprint first, then the
// spans as CheckSpans does.
SpanCheck CheckArtifact(std::string_view text, const common::v1::SyntaxArtifact& artifact);

// A run of the text drawn in one way: the kind of its span, or an empty kind for plain text.
struct TextRun {
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  std::string_view kind;  // points into the span list
};

// Lays checked spans over a text of `text_size` bytes: runs in order that cover the whole text,
// plain runs filling the gaps. Spans of length 0 colour nothing and are skipped. The spans must
// have passed CheckSpans; the kinds point into `spans`, which must outlive the result.
std::vector<TextRun> LayOutRuns(std::size_t text_size, const SpanList& spans);

}  // namespace rules::theme

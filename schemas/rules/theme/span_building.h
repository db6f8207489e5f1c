#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/v1/theme_types.pb.h"

// How direri-agent turns tokenizer output into the spans and text of a render source.

namespace rules::theme {

using Span = common::v1::SyntaxTokenSpan;

// Most spans an artifact carries.
inline constexpr std::size_t kMaxSpans = 8192;

// Most bytes of a source text, truncation note included.
inline constexpr std::size_t kMaxSourceBytes = 65536;

// Shortens a span list that is too long: with more than kMaxSpans spans every "punctuation" span
// is dropped, and if more than kMaxSpans remain, only the kMaxSpans with the smallest starts are
// kept. The result is in ascending order of start.
std::vector<Span> CapSpans(std::vector<Span> spans);

// One highlight capture of the grammar-based tokenizer, its name already turned into a kind.
struct Capture {
  std::uint32_t start = 0;  // byte offsets, end exclusive
  std::uint32_t end = 0;
  std::string kind;
  std::uint32_t pattern = 0;  // index of the query pattern that captured it
};

// Flattens captures into non-overlapping spans in ascending order: captures with the same start
// and end keep the one of the earliest pattern; a capture nested in another wins over its range
// and the enclosing one fills the gaps around it. Where two captures cross, the one that starts
// later wins over the bytes they share. Empty captures are dropped.
std::vector<Span> FlattenCaptures(std::vector<Capture> captures);

// Replaces the spans over the bytes [begin, end) of a text with `inner`, whose offsets count
// from `begin` (the spans of a heredoc body tokenized in its own language). Outer spans that
// reach into the range are cut at its edges; inner spans are cut to the range.
std::vector<Span> SpliceSpans(const std::vector<Span>& outer, std::uint32_t begin,
                              std::uint32_t end, const std::vector<Span>& inner);

// A source text cut to at most kMaxSourceBytes: a longer text is cut at a code-point boundary
// and ends with the note "\n\n[Truncated source: original %d bytes (%d characters); omitted %d
// bytes (%d characters).]". A text that fits is returned unchanged.
std::string TruncateSourceText(std::string_view text);

}  // namespace rules::theme

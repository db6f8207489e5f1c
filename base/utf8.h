#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 text as the programs read it: any bytes are accepted, and a byte that does not start a
// well-formed sequence (overlong forms, surrogates, values above U+10FFFF and truncated
// sequences included) counts as one code point of its own, U+FFFD.

namespace base {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One code point read from a text.
struct CodePoint {
  char32_t value;     // U+FFFD for a byte that does not start a well-formed sequence
  std::size_t width;  // its bytes in the text: 1 to 4, and 1 for such a byte

  // True for a byte that does not start a well-formed sequence (a real U+FFFD is 3 bytes).
  bool IsInvalidByte() const { return width == 1 && value == kReplacementCharacter; }
};

// The code point that starts at `pos`; `pos` must be less than `text.size()`.
CodePoint DecodeCodePoint(std::string_view text, std::size_t pos);

// The number of code points of `text`.
std::size_t CountCodePoints(std::string_view text);

// True when `pos` falls between two code points of `text` (0 and `text.size()` included).
bool IsCodePointBoundary(std::string_view text, std::size_t pos);

// The largest code-point boundary at or below `limit` (`text.size()` when `limit` is beyond it).
std::size_t BoundaryAtOrBefore(std::string_view text, std::size_t limit);

// The first `count` code points of `text` (all of it when it is shorter).
std::string_view FirstCodePoints(std::string_view text, std::size_t count);

// The last `count` code points of `text` (all of it when it is shorter).
std::string_view LastCodePoints(std::string_view text, std::size_t count);

// `text` unchanged when it has at most `limit` code points; otherwise its first `limit - 1` code
// points followed by "…", so that the result has exactly `limit` (just "…" for a limit of 0).
std::string CutWithEllipsis(std::string_view text, std::size_t limit);

// True when `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// `text` with each byte that is not part of a well-formed sequence replaced by U+FFFD, as Go's
// encoders write such bytes. Valid text comes back unchanged.
std::string ReplaceInvalidUtf8Bytes(std::string_view text);

// `text` with each maximal ill-formed subsequence replaced by one U+FFFD (the Unicode
// standard's recommended practice, as Swift and Foundation decode bytes): a lead byte and the
// continuation bytes that fit it make one replacement. Valid text comes back unchanged.
std::string ReplaceInvalidUtf8Subsequences(std::string_view text);

}  // namespace base

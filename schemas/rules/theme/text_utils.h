#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Small helpers over UTF-8 text shared by the highlighting and theme rules. Byte sequences that
// are not valid UTF-8 count as one code point per byte, so every function accepts any bytes.

namespace rules::theme {

// Bytes taken by the code point that starts at `pos` (1 to 4); 1 for a byte that does not start
// a valid sequence. `pos` must be less than `text.size()`.
std::size_t CodePointWidth(std::string_view text, std::size_t pos);

// Number of code points of `text`.
std::size_t CountCodePoints(std::string_view text);

// The code point that starts at `pos`, or U+FFFD for an invalid byte.
char32_t CodePointAt(std::string_view text, std::size_t pos);

// True when `pos` falls between two code points of `text` (0 and `text.size()` included).
bool IsCodePointBoundary(std::string_view text, std::size_t pos);

// The largest code-point boundary at or below `limit` (0 when `limit` is 0).
std::size_t BoundaryAtOrBefore(std::string_view text, std::size_t limit);

// True for the Unicode White_Space characters.
bool IsSpace(char32_t c);

// `text` without leading and trailing white space.
std::string_view TrimSpace(std::string_view text);

// `text` with A to Z turned into a to z; other bytes are kept.
std::string AsciiLower(std::string_view text);

// True when `text` holds a control character (U+0000 to U+001F, U+007F to U+009F), not counting
// tab and line feed when `allow_tab_and_line_feed` is set.
bool HasControlCharacter(std::string_view text, bool allow_tab_and_line_feed);

// True when `text` ends with `suffix`, comparing A to Z without regard to case.
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix);

}  // namespace rules::theme

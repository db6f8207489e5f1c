#pragma once

#include <string>
#include <string_view>

// Small text rules shared by the programs: white space, blank texts, control characters and
// ASCII letter case. Texts are UTF-8 read as base/utf8.h reads them: an invalid byte is a code
// point of its own that is neither white space nor a control character, and is kept as it is.

namespace base {

// True for the Unicode White_Space code points (the ones Go's unicode.IsSpace accepts): tab,
// line feed, vertical tab, form feed, carriage return, space, U+0085, U+00A0, U+1680,
// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool IsSpace(char32_t code_point);

// `text` without leading and trailing white space (IsSpace).
std::string_view TrimSpace(std::string_view text);

// True when `text` is empty or holds only white space (IsSpace).
bool IsBlank(std::string_view text);

// `text` with every run of white space (IsSpace) made one space, and none at either end.
std::string CollapseSpace(std::string_view text);

// True for the six ASCII white-space bytes: space, tab, line feed, vertical tab, form feed and
// carriage return.
bool IsAsciiSpace(char c);

// `text` without leading and trailing ASCII white space (IsAsciiSpace); other white space such
// as U+00A0 stays.
std::string_view TrimAsciiSpace(std::string_view text);

// True when `text` holds a control character (U+0000 to U+001F, U+007F to U+009F), not counting
// tab and line feed when `allow_tab_and_line_feed` is set.
bool HasControlCharacter(std::string_view text, bool allow_tab_and_line_feed);

// `c` or `text` with A to Z turned into a to z; other bytes are kept.
char AsciiLower(char c);
std::string AsciiLower(std::string_view text);

// `text` with a to z turned into A to Z; other bytes are kept.
std::string AsciiUpper(std::string_view text);

// Comparisons in which A to Z and a to z are the same letters; other bytes must be equal.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);
bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix);

}  // namespace base

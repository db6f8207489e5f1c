#pragma once

#include <cstddef>
#include <cstdio>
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

// The most code points PrintableLine keeps, its "…" included.
inline constexpr std::size_t kMaxPrintedLine = 4096;

// Outside text (a server's error, a close reason, a peer's message) made safe to print as part
// of one line on a stream that also carries protocol lines: each control character (U+0000 to
// U+001F and U+007F to U+009F: tab, line feed and carriage return included), each line or
// paragraph separator (U+2028, U+2029) and each byte that is not part of valid UTF-8 becomes
// U+FFFD, and a text of more than kMaxPrintedLine code points keeps its first
// kMaxPrintedLine - 1 followed by "…". Every print of outside text goes through it.
std::string PrintableLine(std::string_view text);

// `line` (its final line feed, if any, left out) as PrintableLine makes it, followed by a line
// feed: one whole safe output line.
std::string PrintableOutputLine(std::string_view line);

// Writes PrintableOutputLine(line) to `output` and flushes it.
void WriteOutputLine(std::FILE* output, std::string_view line);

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

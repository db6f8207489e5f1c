#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Small text rules the user-facing texts of sessions share: white space in the Unicode sense,
// and lengths counted in Unicode code points. Invalid UTF-8 bytes count as one code point each
// and are kept as they are.
namespace rules::coding {

// True for a Unicode white-space code point (ASCII space, tab, line breaks, NEL, no-break space
// and the other separators of category Zs, Zl and Zp).
bool IsSpace(char32_t code_point);

// `text` without surrounding white space.
std::string_view TrimSpace(std::string_view text);

// True when `text` is empty or holds only white space.
bool IsBlank(std::string_view text);

// `text` with every run of white space made one space, and none at either end.
std::string CollapseSpace(std::string_view text);

// The number of code points in `text`.
size_t CodePointCount(std::string_view text);

// The first `count` code points of `text` (all of it when it is shorter).
std::string_view FirstCodePoints(std::string_view text, size_t count);

// `text` unchanged when it has at most `limit` code points; otherwise its first `limit - 1` code
// points followed by "…", so that the result has exactly `limit`.
std::string CutWithEllipsis(std::string_view text, size_t limit);

// `text` with ASCII letters in lower case.
std::string AsciiLower(std::string_view text);

}  // namespace rules::coding

#pragma once

#include <string>
#include <string_view>

namespace rules::diagnostics {

// `bytes` read as UTF-8 text: each maximal invalid subsequence becomes one U+FFFD replacement
// character (the Unicode standard's recommended practice); valid text comes back unchanged.
std::string ToValidUtf8(std::string_view bytes);

}  // namespace rules::diagnostics

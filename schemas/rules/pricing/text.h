#pragma once

#include <string_view>

namespace rules::pricing {

// `text` without the white space (space, tab, line feed, vertical tab, form feed, carriage
// return) at either end.
std::string_view TrimSpace(std::string_view text);

// Whether two texts are equal when ASCII letters are compared without regard to case.
bool EqualFoldAscii(std::string_view a, std::string_view b);

}  // namespace rules::pricing

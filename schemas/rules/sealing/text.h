#pragma once

#include <string_view>

namespace rules::sealing {

// Small text helpers for the rules of this folder. White space is Unicode white space (the
// characters Go's strings.TrimSpace removes); bytes that are not valid UTF-8 count as text.

// The text without leading and trailing white space.
std::string_view TrimSpace(std::string_view text);

// True when the text is empty or holds only white space.
bool IsBlank(std::string_view text);

// The last `count` characters (code points) of the text, or all of it when it is shorter. An
// invalid UTF-8 byte counts as one character.
std::string_view LastCharacters(std::string_view text, std::size_t count);

}  // namespace rules::sealing

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rules::workflows {

// Small text helpers for the rules of the work records. Texts are UTF-8; "characters" are
// Unicode code points, and an invalid byte counts as one character.

// `text` without leading and trailing white space (ASCII white space, U+0085, U+00A0 and the
// Unicode space separators), as the agent trims the texts it reads.
std::string_view TrimSpace(std::string_view text);

// True when `text` is empty or only white space.
bool IsBlank(std::string_view text);

// The number of characters in `text`.
std::size_t CharacterCount(std::string_view text);

// The first `max_characters` characters of `text`, never cutting a character in two.
std::string_view TruncateCharacters(std::string_view text, std::size_t max_characters);

// `text` in lower case (ASCII letters only).
std::string AsciiLower(std::string_view text);

}  // namespace rules::workflows

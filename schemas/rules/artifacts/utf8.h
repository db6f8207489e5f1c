#pragma once

#include <string>
#include <string_view>

// UTF-8 checks for texts that go into protobuf string fields, which must hold valid UTF-8 or the
// message cannot be decoded by its receivers.
namespace rules::artifacts {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points above
// U+10FFFF).
bool IsValidUtf8(std::string_view text);

// `text` with every byte that is not part of a well-formed sequence replaced by U+FFFD. Valid
// text comes back unchanged.
std::string ToValidUtf8(std::string_view text);

}  // namespace rules::artifacts

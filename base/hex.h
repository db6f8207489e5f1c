#pragma once

#include <cstdint>
#include <span>
#include <string>

// Hexadecimal digits.

namespace base {

// `bytes` in lower-case hexadecimal, two digits a byte.
std::string HexEncode(std::span<const std::uint8_t> bytes);

// The value of a hexadecimal digit of either case, or -1 for any other character.
int HexDigitValue(char c);

}  // namespace base

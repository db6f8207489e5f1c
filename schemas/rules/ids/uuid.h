#pragma once

// Random (version 4) UUIDs in their 36-character text form, 8-4-4-4-12 hexadecimal digits.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "schemas/rules/ids/random.h"

namespace rules::ids {

inline constexpr std::size_t kUuidLength = 36;

// A new random UUID in lower case ("3f2b…-…-4…-[89ab]…-…"), from `random`.
std::string NewUuid(const RandomSource& random);
// The same from OpenSSL's random bits.
std::string NewUuid();

// A new random UUID in upper case, from `random` or from OpenSSL's random bits.
std::string NewUpperCaseUuid(const RandomSource& random);
std::string NewUpperCaseUuid();

// The 16 bytes of a UUID in its 36-character text form, digits of either case. Fails with
// "invalid UUID length: %d" or "invalid UUID format".
base::Result<std::array<std::uint8_t, 16>> ParseUuid(std::string_view text);

}  // namespace rules::ids

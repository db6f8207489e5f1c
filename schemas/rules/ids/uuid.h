#pragma once

// Random (version 4) UUIDs in their 36-character text form, 8-4-4-4-12 hexadecimal digits.

#include <string>

#include "rules/ids/random.h"

namespace rules::ids {

inline constexpr std::size_t kUuidLength = 36;

// A new random UUID in lower case ("3f2b…-…-4…-[89ab]…-…"), from `random`.
std::string NewUuid(const RandomSource& random);
// The same from OpenSSL's random bits.
std::string NewUuid();

// A new random UUID in upper case, from `random` or from OpenSSL's random bits.
std::string NewUpperCaseUuid(const RandomSource& random);
std::string NewUpperCaseUuid();

}  // namespace rules::ids

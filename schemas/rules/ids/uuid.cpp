#include "rules/ids/uuid.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace rules::ids {
namespace {

std::string FormatUuid(const RandomSource& random, std::string_view digits) {
  std::array<std::uint8_t, 16> bytes;
  random(bytes);
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  std::string text;
  text.reserve(kUuidLength);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 0x0f]);
  }
  return text;
}

}  // namespace

std::string NewUuid(const RandomSource& random) { return FormatUuid(random, "0123456789abcdef"); }

std::string NewUuid() { return NewUuid(SystemRandom()); }

std::string NewUpperCaseUuid(const RandomSource& random) {
  return FormatUuid(random, "0123456789ABCDEF");
}

std::string NewUpperCaseUuid() { return NewUpperCaseUuid(SystemRandom()); }

}  // namespace rules::ids

#include "schemas/rules/ids/uuid.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "base/hex.h"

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

base::Result<std::array<std::uint8_t, 16>> ParseUuid(std::string_view text) {
  if (text.size() != kUuidLength) {
    return base::Fail(fmt::format("invalid UUID length: {}", text.size()));
  }
  std::array<std::uint8_t, 16> bytes{};
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return base::Fail("invalid UUID format");
      ++i;
      continue;
    }
    const int high = base::HexDigitValue(text[i]);
    const int low = base::HexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) return base::Fail("invalid UUID format");
    bytes[out++] = static_cast<std::uint8_t>(high << 4 | low);
    i += 2;
  }
  return bytes;
}

}  // namespace rules::ids

#include "schemas/rules/ids/ulid.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/go_format.h"

namespace rules::ids {
namespace {

using U128 = unsigned __int128;

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

U128 ToNumber(const std::array<std::uint8_t, 16>& bytes) {
  U128 value = 0;
  for (std::uint8_t byte : bytes) value = (value << 8) | byte;
  return value;
}

std::array<std::uint8_t, 16> ToBytes(U128 value) {
  std::array<std::uint8_t, 16> bytes;
  for (std::size_t i = bytes.size(); i-- > 0;) {
    bytes[i] = static_cast<std::uint8_t>(value & 0xff);
    value >>= 8;
  }
  return bytes;
}

// The value of one base-32 digit, either case; -1 for anything else.
int DigitValue(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const std::size_t at = kAlphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

Ulid Ulid::FromParts(std::uint64_t milliseconds, std::span<const std::uint8_t, 10> entropy) {
  if (milliseconds > kMaxMilliseconds) milliseconds = kMaxMilliseconds;
  std::array<std::uint8_t, 16> bytes;
  for (std::size_t i = 0; i < 6; ++i) {
    bytes[i] = static_cast<std::uint8_t>((milliseconds >> (8 * (5 - i))) & 0xff);
  }
  std::copy(entropy.begin(), entropy.end(), bytes.begin() + 6);
  return Ulid(bytes);
}

std::uint64_t Ulid::milliseconds() const {
  std::uint64_t milliseconds = 0;
  for (std::size_t i = 0; i < 6; ++i) milliseconds = (milliseconds << 8) | bytes_[i];
  return milliseconds;
}

std::string Ulid::ToString() const {
  const U128 value = ToNumber(bytes_);
  std::string text(kUlidLength, '0');
  for (std::size_t i = 0; i < kUlidLength; ++i) {
    text[i] = kAlphabet[static_cast<std::size_t>((value >> (5 * (kUlidLength - 1 - i))) & 31)];
  }
  return text;
}

base::Result<Ulid> ParseUlid(std::string_view text) {
  if (text.size() != kUlidLength) {
    return base::Fail(
        fmt::format("invalid ULID: {} characters, want {}", text.size(), kUlidLength));
  }
  U128 value = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int digit = DigitValue(text[i]);
    if (digit < 0) {
      return base::Fail(fmt::format("invalid ULID {}: {} is not a base-32 digit", base::Quote(text),
                                    base::Quote(text.substr(i, 1))));
    }
    if (i == 0 && digit > 7) {
      return base::Fail(fmt::format("invalid ULID {}: larger than 128 bits", base::Quote(text)));
    }
    value = (value << 5) | static_cast<U128>(digit);
  }
  return Ulid(ToBytes(value));
}

bool IsUlid(std::string_view text) { return ParseUlid(text).has_value(); }

std::optional<UlidTime> TimeOfUlid(std::string_view text) {
  auto ulid = ParseUlid(text);
  if (!ulid) return std::nullopt;
  return ulid->time();
}

UlidGenerator::UlidGenerator(Clock clock, RandomSource random)
    : clock_(std::move(clock)), random_(std::move(random)) {}

Ulid UlidGenerator::Next() {
  const auto now = std::chrono::floor<std::chrono::milliseconds>(clock_());
  const auto count = now.time_since_epoch().count();
  std::uint64_t milliseconds = count < 0 ? 0 : static_cast<std::uint64_t>(count);
  if (milliseconds > Ulid::kMaxMilliseconds) milliseconds = Ulid::kMaxMilliseconds;

  std::lock_guard lock(mutex_);
  if (last_ && milliseconds <= last_->milliseconds()) {
    // Same millisecond (or a clock that went back): step up from the last id. A carry out of
    // the entropy moves into the time, which keeps the order; the whole 128 bits cannot run
    // out before the year 10889.
    std::array<std::uint8_t, 4> step_bytes;
    random_(step_bytes);
    std::uint32_t step = 0;
    for (std::uint8_t byte : step_bytes) step = (step << 8) | byte;
    if (step == 0) step = 1;
    last_ = Ulid(ToBytes(ToNumber(last_->bytes()) + step));
  } else {
    std::array<std::uint8_t, 10> entropy;
    random_(entropy);
    last_ = Ulid::FromParts(milliseconds, entropy);
  }
  return *last_;
}

std::string NewUlid() {
  static UlidGenerator generator(SystemClock(), SystemRandom());
  return generator.NextText();
}

}  // namespace rules::ids

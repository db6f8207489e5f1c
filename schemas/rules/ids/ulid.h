#pragma once

// ULIDs: 128-bit ids written as 26 characters of Crockford's base-32 alphabet
// ("0123456789ABCDEFGHJKMNPQRSTVWXYZ", upper case), the first 10 characters the Unix time in
// milliseconds (48 bits) and the last 16 random bits (80 bits). Text order is time order.

#include <array>
#include <chrono>
#include <compare>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "schemas/rules/ids/random.h"

namespace rules::ids {

inline constexpr std::size_t kUlidLength = 26;

// Milliseconds since 1970-01-01 UTC, as a ULID counts them.
using UlidTime = std::chrono::sys_time<std::chrono::milliseconds>;

class Ulid {
 public:
  static constexpr std::uint64_t kMaxMilliseconds = (std::uint64_t{1} << 48) - 1;

  // Big-endian: 6 bytes of time, then 10 bytes of entropy.
  explicit Ulid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}
  // `milliseconds` above kMaxMilliseconds is taken as kMaxMilliseconds.
  static Ulid FromParts(std::uint64_t milliseconds, std::span<const std::uint8_t, 10> entropy);

  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
  std::uint64_t milliseconds() const;
  UlidTime time() const { return UlidTime(std::chrono::milliseconds(milliseconds())); }

  // The canonical 26-character upper-case text.
  std::string ToString() const;

  auto operator<=>(const Ulid&) const = default;

 private:
  std::array<std::uint8_t, 16> bytes_;
};

// Reads a ULID text: exactly 26 characters of the base-32 alphabet, upper or lower case, the
// first at most '7' (a larger one would not fit in 128 bits). The letters I, L, O and U are
// not accepted. Fails with "invalid ULID ...".
base::Result<Ulid> ParseUlid(std::string_view text);

// True when `text` reads as a ULID.
bool IsUlid(std::string_view text);

// The time encoded in a ULID text; nothing when the text is not a ULID.
std::optional<UlidTime> TimeOfUlid(std::string_view text);

// Makes ULIDs that sort in the order they were made, also within one millisecond: in a new
// millisecond the entropy is fresh random bits; within the same millisecond it is the previous
// entropy plus a random step from 1 to 2^32 - 1. A clock that goes back is treated as the same
// millisecond as the last id, so ids never decrease. Safe to share between threads.
class UlidGenerator {
 public:
  UlidGenerator(Clock clock, RandomSource random);

  Ulid Next();
  std::string NextText() { return Next().ToString(); }

 private:
  std::mutex mutex_;
  Clock clock_;
  RandomSource random_;
  std::optional<Ulid> last_;
};

// A new ULID text from the process-wide generator (system clock, OpenSSL's random bits).
std::string NewUlid();

}  // namespace rules::ids

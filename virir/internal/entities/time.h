#pragma once

#include <google/protobuf/timestamp.pb.h>

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace entities {

// A point in time as the agent's records hold it: an instant in UTC with nanoseconds. Its
// default value is the zero time, 0001-01-01T00:00:00 UTC, which records use for "not set".
class Time {
 public:
  // The zero time in seconds since 1970-01-01 UTC.
  static constexpr std::int64_t kZeroUnixSeconds = -62135596800;

  Time() = default;

  // The instant `seconds` and `nanos` after 1970-01-01 UTC; nanoseconds outside [0, 1e9) carry
  // into the seconds.
  static Time FromUnix(std::int64_t seconds, std::int64_t nanos = 0);
  // The instant a protobuf timestamp names, in UTC.
  static Time FromTimestamp(const google::protobuf::Timestamp& timestamp);
  static Time FromSysTime(std::chrono::system_clock::time_point time);
  // The system clock's time.
  static Time Now();

  // The timestamp of the same instant; the zero time gives -62135596800 seconds.
  google::protobuf::Timestamp ToTimestamp() const;

  std::int64_t UnixSeconds() const { return seconds_; }
  std::int32_t Nanos() const { return nanos_; }
  bool IsZero() const { return seconds_ == kZeroUnixSeconds && nanos_ == 0; }

  friend auto operator<=>(const Time&, const Time&) = default;

 private:
  std::int64_t seconds_ = kZeroUnixSeconds;
  std::int32_t nanos_ = 0;  // in [0, 1e9)
};

// Where records that note the current time read it; tests pass a fixed clock.
using Clock = std::function<Time()>;

// RFC 3339 text with the fraction of a second when it is not zero ("2024-05-01T10:00:00.5Z");
// fails for years outside 0 to 9999.
base::Result<std::string> FormatRfc3339(const Time& time);

// Reads RFC 3339 text ("2024-05-01T10:00:00Z", "2024-05-01T12:00:00.25+02:00"): a four-digit
// year, a valid date and time of day, an optional fraction of up to nine digits, and "Z" or a
// numeric offset.
base::Result<Time> ParseRfc3339(std::string_view text);

}  // namespace entities

#include "virir/internal/entities/time.h"

#include <fmt/format.h>

#include <limits>

#include "base/go_format.h"

namespace entities {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

bool Digits(std::string_view text, size_t pos, size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

Time Time::FromUnix(std::int64_t seconds, std::int64_t nanos) {
  std::int64_t carry = nanos / kNanosPerSecond;
  nanos %= kNanosPerSecond;
  if (nanos < 0) {
    nanos += kNanosPerSecond;
    --carry;
  }
  Time time;
  if (__builtin_add_overflow(seconds, carry, &time.seconds_)) {
    time.seconds_ = carry > 0 ? std::numeric_limits<std::int64_t>::max()
                              : std::numeric_limits<std::int64_t>::min();
  }
  time.nanos_ = static_cast<std::int32_t>(nanos);
  return time;
}

Time Time::FromTimestamp(const google::protobuf::Timestamp& timestamp) {
  return FromUnix(timestamp.seconds(), timestamp.nanos());
}

Time Time::FromSysTime(std::chrono::system_clock::time_point time) {
  const auto nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  return FromUnix(0, nanos);
}

Time Time::Now() { return FromSysTime(std::chrono::system_clock::now()); }

google::protobuf::Timestamp Time::ToTimestamp() const {
  google::protobuf::Timestamp timestamp;
  timestamp.set_seconds(seconds_);
  timestamp.set_nanos(nanos_);
  return timestamp;
}

base::Result<std::string> FormatRfc3339(const Time& time) {
  std::optional<std::string> text = base::Rfc3339Nano(time.UnixSeconds(), time.Nanos());
  if (!text) return base::Fail("Time.MarshalJSON: year outside of range [0,9999]");
  return *std::move(text);
}

base::Result<Time> ParseRfc3339(std::string_view text) {
  const auto invalid = [&] {
    return base::Fail(
        fmt::format("parsing time {} as RFC 3339: invalid time", base::QuoteForError(text)));
  };
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!Digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' ||
      !Digits(text, 5, 2, month) || text[7] != '-' || !Digits(text, 8, 2, day) || text[10] != 'T' ||
      !Digits(text, 11, 2, hour) || text[13] != ':' || !Digits(text, 14, 2, minute) ||
      text[16] != ':' || !Digits(text, 17, 2, second)) {
    return invalid();
  }
  size_t pos = 19;
  std::int64_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    size_t count = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (count < 9) nanos = nanos * 10 + (text[pos] - '0');
      ++count;
      ++pos;
    }
    if (count == 0 || count > 9) return invalid();
    for (size_t i = count; i < 9; ++i) nanos *= 10;
  }
  int offset_seconds = 0;
  if (pos < text.size() && text[pos] == 'Z') {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int offset_hour = 0, offset_minute = 0;
    if (!Digits(text, pos + 1, 2, offset_hour) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !Digits(text, pos + 4, 2, offset_minute) || offset_hour > 23 || offset_minute > 59) {
      return invalid();
    }
    offset_seconds = (offset_hour * 3600 + offset_minute * 60) * (text[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return invalid();
  }
  if (pos != text.size()) return invalid();
  const std::chrono::year_month_day date{std::chrono::year{year},
                                         std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return invalid();
  const std::int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
  return Time::FromUnix(days * 86400 + hour * 3600 + minute * 60 + second - offset_seconds, nanos);
}

}  // namespace entities

#include "schemas/rules/routines/time.h"

#include <algorithm>
#include <cstdint>

namespace rules::routines {

using std::chrono::duration_cast;
using std::chrono::nanoseconds;
using std::chrono::seconds;
using Clock = std::chrono::system_clock;

std::chrono::system_clock::time_point ToClock(const google::protobuf::Timestamp& timestamp) {
  // The system clock counts nanoseconds in 64 bits: about 292 years either side of 1970. Keep
  // well inside so that differences of two clamped times fit too.
  constexpr std::int64_t kLimit = 4'000'000'000;  // seconds, about 126 years
  const std::int64_t whole = std::clamp<std::int64_t>(timestamp.seconds(), -kLimit, kLimit);
  const std::int64_t nanos = std::clamp<std::int64_t>(timestamp.nanos(), 0, 999'999'999);
  return Clock::time_point(duration_cast<Clock::duration>(seconds(whole) + nanoseconds(nanos)));
}

google::protobuf::Timestamp ToTimestamp(std::chrono::system_clock::time_point time) {
  const auto since = time.time_since_epoch();
  auto whole = std::chrono::floor<seconds>(since);
  google::protobuf::Timestamp timestamp;
  timestamp.set_seconds(whole.count());
  timestamp.set_nanos(static_cast<std::int32_t>(duration_cast<nanoseconds>(since - whole).count()));
  return timestamp;
}

google::protobuf::Timestamp ToTimestamp(std::chrono::sys_seconds time) {
  google::protobuf::Timestamp timestamp;
  timestamp.set_seconds(time.time_since_epoch().count());
  return timestamp;
}

}  // namespace rules::routines

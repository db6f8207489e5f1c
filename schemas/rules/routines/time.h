#pragma once

#include <chrono>

#include <google/protobuf/timestamp.pb.h>

namespace rules::routines {

// Timestamps of the server as times of the system clock, clamped to what the clock can hold (a
// hostile value must not overflow), and back.
std::chrono::system_clock::time_point ToClock(const google::protobuf::Timestamp& timestamp);
google::protobuf::Timestamp ToTimestamp(std::chrono::system_clock::time_point time);
google::protobuf::Timestamp ToTimestamp(std::chrono::sys_seconds time);

}  // namespace rules::routines

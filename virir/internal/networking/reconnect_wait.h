#pragma once

#include <algorithm>
#include <chrono>

// How long the live channel waits before each attempt to reconnect.
namespace networking {

// The exponent of the wait stops growing here (2^5 = 32 s, above the longest wait).
inline constexpr int kMaxReconnectExponent = 5;
// The longest wait between two reconnect attempts.
inline constexpr std::chrono::seconds kMaxReconnectWait{30};

// The wait before reconnect attempt `attempt`, counted from 0 each time the reconnect loop is
// entered: min(2^min(attempt, 5), 30) seconds, that is 1, 2, 4, 8, 16, then 30 seconds for
// every later attempt.
constexpr std::chrono::seconds ReconnectWait(int attempt) {
  const int exponent = std::clamp(attempt, 0, kMaxReconnectExponent);
  return std::min(std::chrono::seconds(1LL << exponent), kMaxReconnectWait);
}

}  // namespace networking

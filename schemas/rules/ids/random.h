#pragma once

// Where ids get their time and their random bits. Generators take both, so tests can run them
// on a fixed clock and a deterministic source.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>

namespace rules::ids {

// Fills every byte of the span with random bits.
using RandomSource = std::function<void(std::span<std::uint8_t>)>;

// The current time.
using Clock = std::function<std::chrono::system_clock::time_point()>;

// OpenSSL's cryptographic generator (RAND_bytes). Ids are handed out as session codes and
// request ids that peers must not guess, so when the system cannot supply random bits the
// process stops instead of making an id from predictable ones.
RandomSource SystemRandom();

// The system clock.
Clock SystemClock();

}  // namespace rules::ids

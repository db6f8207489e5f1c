#pragma once

#include <cstdint>
#include <span>

namespace base {

// Fills `out` from OpenSSL's cryptographic generator (RAND_bytes), any length; false when the
// generator cannot supply the bits (what to do then is the caller's rule).
bool FillSystemRandom(std::span<std::uint8_t> out);

}  // namespace base

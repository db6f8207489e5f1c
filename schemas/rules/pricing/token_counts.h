#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace rules::pricing {

// A reported token count, negative counts read as 0.
inline int64_t NonNegative(int64_t count) { return std::max<int64_t>(count, 0); }

// The sum of non-negative counts, saturating at the int64 maximum.
inline int64_t SaturatingSum(int64_t a, int64_t b, int64_t c) {
  const __int128 sum = static_cast<__int128>(a) + b + c;
  return sum > std::numeric_limits<int64_t>::max() ? std::numeric_limits<int64_t>::max()
                                                   : static_cast<int64_t>(sum);
}

}  // namespace rules::pricing

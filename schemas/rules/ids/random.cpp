#include "rules/ids/random.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace rules::ids {

RandomSource SystemRandom() {
  return [](std::span<std::uint8_t> out) {
    while (!out.empty()) {
      const std::size_t chunk = std::min<std::size_t>(out.size(), INT_MAX);
      if (RAND_bytes(out.data(), static_cast<int>(chunk)) != 1) std::abort();
      out = out.subspan(chunk);
    }
  };
}

Clock SystemClock() {
  return [] { return std::chrono::system_clock::now(); };
}

}  // namespace rules::ids

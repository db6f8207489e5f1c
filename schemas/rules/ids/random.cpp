#include "schemas/rules/ids/random.h"

#include <cstdlib>

#include "base/random.h"

namespace rules::ids {

RandomSource SystemRandom() {
  return [](std::span<std::uint8_t> out) {
    if (!base::FillSystemRandom(out)) std::abort();
  };
}

Clock SystemClock() {
  return [] { return std::chrono::system_clock::now(); };
}

}  // namespace rules::ids

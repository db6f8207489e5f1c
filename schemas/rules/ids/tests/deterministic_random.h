#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <span>

#include "schemas/rules/ids/random.h"

namespace rules::ids::testing {

// A reproducible stream of bytes.
inline RandomSource SeededRandom(std::uint64_t seed) {
  auto engine = std::make_shared<std::mt19937_64>(seed);
  return [engine](std::span<std::uint8_t> out) {
    for (auto& byte : out) byte = static_cast<std::uint8_t>((*engine)() >> 56);
  };
}

// Every byte the same.
inline RandomSource ConstantRandom(std::uint8_t value) {
  return [value](std::span<std::uint8_t> out) {
    for (auto& byte : out) byte = value;
  };
}

}  // namespace rules::ids::testing

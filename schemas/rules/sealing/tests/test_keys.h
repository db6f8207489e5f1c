#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "schemas/rules/sealing/keyring.h"
#include "schemas/rules/sealing/sealed_content.h"

namespace rules::sealing::testing {

// A fixed 32-byte key per epoch.
inline std::string TestKey(std::uint32_t epoch) {
  return std::string(32, static_cast<char>('A' + epoch));
}

inline Keyring TestKeyring(std::initializer_list<std::uint32_t> epochs = {1, 2}) {
  Keyring keyring;
  for (std::uint32_t epoch : epochs) EXPECT_TRUE(keyring.Add(epoch, TestKey(epoch)).has_value());
  return keyring;
}

// Random bytes that repeat `bytes`, standing in for the app's random generator.
inline RandomBytes FixedRandomBytes(std::string bytes) {
  return [bytes](std::span<std::uint8_t> out) -> base::Result<void> {
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = static_cast<std::uint8_t>(bytes[i % bytes.size()]);
    }
    return {};
  };
}

inline NonceSource FixedRandom(std::string bytes) {
  return NonceSource::Random(FixedRandomBytes(std::move(bytes)));
}

}  // namespace rules::sealing::testing

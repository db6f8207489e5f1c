#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "base/error.h"

namespace rules::sealing {

// A 32-byte content key of the account.
using ContentKey = std::array<std::uint8_t, 32>;

// Wipes a key, such as one derived for a single use, when it goes out of scope.
class KeyWipe {
 public:
  explicit KeyWipe(ContentKey& key) : key_(key) {}
  KeyWipe(const KeyWipe&) = delete;
  KeyWipe& operator=(const KeyWipe&) = delete;
  ~KeyWipe();

 private:
  ContentKey& key_;
};

// The account's content keyring: content keys numbered by epoch (counted from 1). The key of the
// highest epoch is the current one, with which new content is sealed. Key bytes are wiped when
// the keyring goes away and never appear in error texts.
class Keyring {
 public:
  // Adds the key of `epoch`. Fails for epoch 0 (it never names a keyring key), for a key that is
  // not 32 bytes long and for an epoch that already holds a different key.
  base::Result<void> Add(std::uint32_t epoch, std::string_view key);

  // The key of `epoch`, or null when the keyring does not hold it.
  const ContentKey* Find(std::uint32_t epoch) const;

  // The highest epoch, or nothing for an empty keyring.
  std::optional<std::uint32_t> current_epoch() const;

  bool empty() const { return keys_.empty(); }

 private:
  // A key that wipes its bytes when destroyed, whichever way the map lets go of it.
  struct WipedKey {
    ContentKey bytes{};
    WipedKey() = default;
    WipedKey(const WipedKey&) = default;
    WipedKey& operator=(const WipedKey&) = default;
    ~WipedKey();
  };
  std::map<std::uint32_t, WipedKey> keys_;
};

// "content was sealed with a key this keyring does not hold: epoch <epoch>", of kind
// kKeyNotHeld.
base::Error KeyNotHeldError(std::uint32_t epoch);

}  // namespace rules::sealing

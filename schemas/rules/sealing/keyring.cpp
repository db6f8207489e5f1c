#include "schemas/rules/sealing/keyring.h"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include <algorithm>

#include "schemas/rules/sealing/errors.h"

namespace rules::sealing {

KeyWipe::~KeyWipe() { OPENSSL_cleanse(key_.data(), key_.size()); }

Keyring::WipedKey::~WipedKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

base::Result<void> Keyring::Add(std::uint32_t epoch, std::string_view key) {
  if (epoch == 0) return base::Fail("epoch 0 does not name a content key");
  if (key.size() != ContentKey{}.size()) {
    return base::Fail(fmt::format("a content key is 32 bytes long, not {}", key.size()));
  }
  WipedKey added;
  std::copy(key.begin(), key.end(), added.bytes.begin());
  const auto [it, inserted] = keys_.emplace(epoch, added);
  if (!inserted && CRYPTO_memcmp(it->second.bytes.data(), key.data(), key.size()) != 0) {
    return base::Fail(fmt::format("epoch {} already holds a different content key", epoch));
  }
  return {};
}

const ContentKey* Keyring::Find(std::uint32_t epoch) const {
  const auto it = keys_.find(epoch);
  return it == keys_.end() ? nullptr : &it->second.bytes;
}

std::optional<std::uint32_t> Keyring::current_epoch() const {
  if (keys_.empty()) return std::nullopt;
  return keys_.rbegin()->first;
}

base::Error KeyNotHeldError(std::uint32_t epoch) {
  return base::Error(kKeyNotHeld,
                     fmt::format("content was sealed with a key this keyring does not hold: "
                                 "epoch {}",
                                 epoch));
}

}  // namespace rules::sealing

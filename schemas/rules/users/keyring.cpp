#include "schemas/rules/users/keyring.h"

#include <fmt/format.h>

#include <climits>
#include <set>

namespace rules::users {

using ::users::v1::ContentKey;
using ::users::v1::ContentKeyring;

base::Result<void> ValidateKeyring(const ContentKeyring& keyring) {
  std::set<std::uint32_t> epochs;
  for (const ContentKey& key : keyring.keys()) {
    if (key.epoch() == 0 || key.key().size() != kContentKeyLength) {
      return base::Fail(kInvalidKeyring,
                        fmt::format("invalid content key at epoch {}", key.epoch()));
    }
    if (!epochs.insert(key.epoch()).second) {
      return base::Fail(kInvalidKeyring, fmt::format("two content keys at epoch {}", key.epoch()));
    }
  }
  if (epochs.empty()) return base::Fail(kInvalidKeyring, "keyring holds no content key");
  return {};
}

base::Result<ContentKeyring> ParseKeyring(std::string_view bytes) {
  ContentKeyring keyring;
  if (bytes.size() > static_cast<std::size_t>(INT_MAX) ||
      !keyring.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    return base::Fail(kInvalidKeyring, "keyring bytes are not a content keyring");
  }
  if (auto valid = ValidateKeyring(keyring); !valid) return std::unexpected(valid.error());
  return keyring;
}

const ContentKey* CurrentKey(const ContentKeyring& keyring) {
  const ContentKey* current = nullptr;
  for (const ContentKey& key : keyring.keys()) {
    if (current == nullptr || key.epoch() > current->epoch()) current = &key;
  }
  return current;
}

const ContentKey* FindKey(const ContentKeyring& keyring, std::uint32_t epoch) {
  if (epoch == 0) return nullptr;
  for (const ContentKey& key : keyring.keys()) {
    if (key.epoch() == epoch) return &key;
  }
  return nullptr;
}

base::Result<ContentKeyring> NewKeyring(std::string_view key,
                                        const google::protobuf::Timestamp& created_at) {
  if (key.size() != kContentKeyLength) {
    return base::Fail(kInvalidKeyring, fmt::format("a content key is {} bytes, got {}",
                                                   kContentKeyLength, key.size()));
  }
  ContentKeyring keyring;
  ContentKey* first = keyring.add_keys();
  first->set_epoch(1);
  first->set_key(std::string(key));
  *first->mutable_created_at() = created_at;
  return keyring;
}

}  // namespace rules::users

// Reads arbitrary bytes as a serialized content keyring: never crashes, and whatever passes
// has a current key of 32 bytes at the highest epoch, found again by its epoch.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "schemas/rules/users/keyring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto keyring = rules::users::ParseKeyring(bytes);
  if (!keyring) return 0;
  const auto* current = rules::users::CurrentKey(*keyring);
  if (current == nullptr || current->key().size() != rules::users::kContentKeyLength) std::abort();
  for (const auto& key : keyring->keys()) {
    if (key.epoch() > current->epoch()) std::abort();
    if (rules::users::FindKey(*keyring, key.epoch()) != &key) std::abort();
  }
  return 0;
}

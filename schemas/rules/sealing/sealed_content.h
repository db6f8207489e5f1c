#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <google/protobuf/message_lite.h>

#include "base/error.h"
#include "common/v1/sealing_types.pb.h"
#include "schemas/rules/sealing/keyring.h"
#include "schemas/rules/sealing/scope.h"

namespace rules::sealing {

// Fills the span with random bytes, or fails.
using RandomBytes = std::function<base::Result<void>(std::span<std::uint8_t>)>;

// Random bytes from OpenSSL's generator.
base::Result<void> SystemRandomBytes(std::span<std::uint8_t> out);

// How a sealer chooses the 12-byte nonce.
class NonceSource {
 public:
  // The agent's nonce: HMAC-SHA256 of the associated data and the payload under a key derived
  // for the scope, so that sealing the same message again gives byte-identical content.
  static NonceSource Derived() { return NonceSource(nullptr); }
  // The app's nonce: 12 bytes from `random`.
  static NonceSource Random(RandomBytes random) { return NonceSource(std::move(random)); }

  bool derived() const { return !random_; }
  const RandomBytes& random() const { return random_; }

 private:
  explicit NonceSource(RandomBytes random) : random_(std::move(random)) {}
  RandomBytes random_;
};

// Serialized messages of this many bytes or more are compressed when DEFLATE makes them
// shorter; shorter ones never are.
inline constexpr std::size_t kCompressFrom = 1024;

// Seals serialized message bytes in `scope` with the keyring's current key: compressed with raw
// DEFLATE when at least kCompressFrom bytes long and strictly shorter compressed, then
// encrypted with AES-256-GCM under the scope's key and associated data. Fails with
// kInvalidScope for an invalid scope part and kKeyNotHeld for an empty keyring.
base::Result<common::v1::SealedContent> SealBytes(const Keyring& keyring, const Scope& scope,
                                                  std::string_view serialized,
                                                  const NonceSource& nonce);

// Opens sealed content in `scope` and gives the serialized message bytes (inflated when the
// content says so, to at most 64 MiB). Errors:
//   "invalid scope part %q"                                          kInvalidScope
//   "sealed content has no nonce" (not 12 bytes)                     kDamagedContent
//   "content was sealed with a key this keyring does not hold: epoch %d"  kKeyNotHeld
//   "open sealed content: %w" (short ciphertext, tag check)          kDamagedContent
//   "unknown compression %d"                                         kDamagedContent
//   "content is too large"                                           kContentTooLarge
//   "decompress sealed content: %w"                                  kDamagedContent
base::Result<std::string> OpenBytes(const Keyring& keyring, const Scope& scope,
                                    const common::v1::SealedContent& sealed);

// Serializes `message` deterministically (map entries in key order) and seals it.
base::Result<common::v1::SealedContent> Seal(const Keyring& keyring, const Scope& scope,
                                             const google::protobuf::MessageLite& message,
                                             const NonceSource& nonce);

// Opens sealed content into `out`; besides the errors of OpenBytes, a plaintext that does not
// parse as `out`'s type fails with "decode sealed content: %w" (kDamagedContent).
base::Result<void> Open(const Keyring& keyring, const Scope& scope,
                        const common::v1::SealedContent& sealed,
                        google::protobuf::MessageLite* out);

template <typename Message>
base::Result<Message> Open(const Keyring& keyring, const Scope& scope,
                           const common::v1::SealedContent& sealed) {
  Message message;
  if (auto opened = Open(keyring, scope, sealed, &message); !opened) {
    return std::unexpected(opened.error());
  }
  return message;
}

// The protobuf wire form of `message` with map entries in key order.
base::Result<std::string> SerializeDeterministic(const google::protobuf::MessageLite& message);

// The account's keyring envelopes and key transfers: the keyring's bytes sealed under a
// 32-byte wrapping key made outside the keyring, with key epoch 0, no compression, a random
// nonce and the data parts "keyring" and the envelope's id.
base::Result<common::v1::SealedContent> SealKeyringEnvelope(std::string_view wrapping_key,
                                                            std::string_view envelope_id,
                                                            std::string_view keyring_bytes,
                                                            const RandomBytes& random);
base::Result<std::string> OpenKeyringEnvelope(std::string_view wrapping_key,
                                              std::string_view envelope_id,
                                              const common::v1::SealedContent& sealed);

}  // namespace rules::sealing

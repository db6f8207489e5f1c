#pragma once

#include <google/protobuf/message_lite.h>

#include <string>
#include <string_view>

#include "base/error.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "schemas/rules/hpke/hpke.h"

namespace sealed {

// A one-time key for one request whose answer a device seals to this agent alone (HPKE base
// mode: DHKEM(X25519, HKDF-SHA256), HKDF-SHA256, ChaCha20-Poly1305). Its public key goes into
// the request; the private half never leaves this object and is forgotten with it. Read-only
// after creation, so any task may use it.
class ReplyKey {
 public:
  ReplyKey(ReplyKey&&) noexcept = default;
  ReplyKey& operator=(ReplyKey&&) noexcept = default;

  // The raw 32-byte X25519 public key, for `reply_public_key` of the request.
  const std::string& PublicKey() const { return public_key_; }

  // Opens a payload sealed to this key with `associated_data` (the request's id) into
  // `target`. `payload` may be null. Fails with "result has no sealed payload" (no payload or
  // no encapsulated key), "open sealed payload: %w" (another key, other associated data,
  // damage) or "decode sealed payload: %w" (the plaintext is not a `target`).
  base::Result<void> Open(std::string_view associated_data,
                          const pubsub::v1::SealedPayload* payload,
                          google::protobuf::MessageLite& target) const;

 private:
  friend base::Result<ReplyKey> NewReplyKey();
  explicit ReplyKey(rules::hpke::KeyPair pair)
      : key_(std::move(pair.private_key)), public_key_(std::move(pair.public_key)) {}

  rules::hpke::PrivateKey key_;
  std::string public_key_;
};

// A fresh reply key from the system's secure random source. Fails with "generate reply key:
// %w".
base::Result<ReplyKey> NewReplyKey();

}  // namespace sealed

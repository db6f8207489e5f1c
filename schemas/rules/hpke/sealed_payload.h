#pragma once

// A value sealed by one member of the live channel to the one-time reply key of the agent that
// asked for it (`pubsub.v1.SealedPayload`): HPKE base mode, DHKEM(X25519, HKDF-SHA256),
// HKDF-SHA256, ChaCha20-Poly1305, the fixed info "direri client action result v1" and, as
// associated data, the `request_id` of the client action being answered.
//
// The requester makes a fresh reply key pair for each request (NewReplyKey), sends the public
// key with it, and opens the answer with the private key and the same request id. The key pair
// serves that one request only.

#include <string>
#include <string_view>

#include "base/error.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "schemas/rules/hpke/hpke.h"

namespace google::protobuf {
class MessageLite;
}

namespace rules::hpke {

// The HPKE info of every sealed payload, the same on both sides.
inline constexpr std::string_view kSealedPayloadInfo = "direri client action result v1";

// The payload is missing: an unset payload or one without an encapsulated key.
inline constexpr base::ErrorKind kNoSealedPayload{"no sealed payload"};
// The request carried no reply key to seal to.
inline constexpr base::ErrorKind kNoReplyKey{"no reply key"};

// A fresh X25519 key pair for one request; its raw 32-byte public key goes with the request.
// Fails with "generate reply key: %w".
base::Result<KeyPair> NewReplyKey();

// Seals `plaintext` (a serialized message) to the requester's raw 32-byte public key for the
// request `request_id`, with a fresh ephemeral key. Fails with "seal payload: %w"; of kind
// kNoReplyKey when `reply_public_key` is empty.
base::Result<pubsub::v1::SealedPayload> SealPayload(std::string_view plaintext,
                                                    std::string_view reply_public_key,
                                                    std::string_view request_id);
// The same with the given ephemeral key, for tests. Never seal twice with one ephemeral key.
base::Result<pubsub::v1::SealedPayload> SealPayload(std::string_view plaintext,
                                                    std::string_view reply_public_key,
                                                    std::string_view request_id,
                                                    const KeyPair& ephemeral);

// Opens a payload with the reply key's private half and the request id it was sealed for.
// Fails with "result has no sealed payload" (kind kNoSealedPayload) when `encapsulated_key` is
// empty, and with "open sealed payload: %w" when HPKE set-up or decryption fails (damage, a
// wrong key, another request id).
base::Result<std::string> OpenPayload(const pubsub::v1::SealedPayload& payload,
                                      const PrivateKey& reply_key, std::string_view request_id);

// OpenPayload, then parses the plaintext into `message`; a plaintext that does not parse fails
// with "decode sealed payload: %w".
base::Result<void> OpenPayloadInto(const pubsub::v1::SealedPayload& payload,
                                   const PrivateKey& reply_key, std::string_view request_id,
                                   google::protobuf::MessageLite& message);

}  // namespace rules::hpke

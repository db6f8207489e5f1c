#include "schemas/rules/hpke/sealed_payload.h"

#include <google/protobuf/message_lite.h>
#include <openssl/crypto.h>

namespace rules::hpke {
namespace {

base::Result<pubsub::v1::SealedPayload> SealWith(Sender sender, std::string_view plaintext,
                                                 std::string_view request_id) {
  auto ciphertext = sender.context.Seal(request_id, plaintext);
  if (!ciphertext) return base::Wrap(ciphertext, "seal payload");
  pubsub::v1::SealedPayload payload;
  payload.set_encapsulated_key(std::move(sender.encapsulated_key));
  payload.set_ciphertext(std::move(*ciphertext));
  return payload;
}

std::unexpected<base::Error> NoReplyKey() {
  return std::unexpected(
      base::Error(kNoReplyKey, "the request has no reply key").Wrap("seal payload"));
}

}  // namespace

base::Result<KeyPair> NewReplyKey() {
  auto key = GenerateKeyPair();
  if (!key) return base::Wrap(key, "generate reply key");
  return key;
}

base::Result<pubsub::v1::SealedPayload> SealPayload(std::string_view plaintext,
                                                    std::string_view reply_public_key,
                                                    std::string_view request_id) {
  if (reply_public_key.empty()) return NoReplyKey();
  auto sender = SetupBaseS(reply_public_key, kSealedPayloadInfo);
  if (!sender) return base::Wrap(sender, "seal payload");
  return SealWith(std::move(*sender), plaintext, request_id);
}

base::Result<pubsub::v1::SealedPayload> SealPayload(std::string_view plaintext,
                                                    std::string_view reply_public_key,
                                                    std::string_view request_id,
                                                    const KeyPair& ephemeral) {
  if (reply_public_key.empty()) return NoReplyKey();
  auto sender = SetupBaseS(reply_public_key, kSealedPayloadInfo, ephemeral);
  if (!sender) return base::Wrap(sender, "seal payload");
  return SealWith(std::move(*sender), plaintext, request_id);
}

base::Result<std::string> OpenPayload(const pubsub::v1::SealedPayload& payload,
                                      const PrivateKey& reply_key, std::string_view request_id) {
  if (payload.encapsulated_key().empty()) {
    return base::Fail(kNoSealedPayload, "result has no sealed payload");
  }
  auto context = SetupBaseR(payload.encapsulated_key(), reply_key, kSealedPayloadInfo);
  if (!context) return base::Wrap(context, "open sealed payload");
  auto plaintext = context->Open(request_id, payload.ciphertext());
  if (!plaintext) return base::Wrap(plaintext, "open sealed payload");
  return plaintext;
}

base::Result<void> OpenPayloadInto(const pubsub::v1::SealedPayload& payload,
                                   const PrivateKey& reply_key, std::string_view request_id,
                                   google::protobuf::MessageLite& message) {
  auto plaintext = OpenPayload(payload, reply_key, request_id);
  if (!plaintext) return std::unexpected(plaintext.error());
  const bool parsed = message.ParseFromString(*plaintext);
  OPENSSL_cleanse(plaintext->data(), plaintext->size());
  if (!parsed) {
    message.Clear();
    return std::unexpected(
        base::Error("cannot parse invalid wire-format data").Wrap("decode sealed payload"));
  }
  return {};
}

}  // namespace rules::hpke

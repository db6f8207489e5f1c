#include "virir/internal/sealed/reply_key.h"

#include <utility>

#include "schemas/rules/hpke/sealed_payload.h"

namespace sealed {

base::Result<void> ReplyKey::Open(std::string_view associated_data,
                                  const pubsub::v1::SealedPayload* payload,
                                  google::protobuf::MessageLite& target) const {
  if (payload == nullptr) {
    return base::Fail(rules::hpke::kNoSealedPayload, "result has no sealed payload");
  }
  return rules::hpke::OpenPayloadInto(*payload, key_, associated_data, target);
}

base::Result<ReplyKey> NewReplyKey() {
  auto pair = rules::hpke::NewReplyKey();
  if (!pair) return std::unexpected(pair.error());
  return ReplyKey(std::move(*pair));
}

}  // namespace sealed

#include "schemas/rules/users/content_encryption.h"

#include "schemas/rules/users/envelopes.h"

namespace rules::users {

using ::users::v1::ContentKeyEnvelope;
using ::users::v1::EnableContentEncryptionRequest;

base::Result<EnableContentEncryptionRequest> FirstSetupRequest(
    const ContentKeyEnvelope& recovery_code_envelope, const ContentKeyEnvelope* passkey_envelope) {
  if (!recovery_code_envelope.has_recovery_code()) {
    return base::Fail(kInvalidEnvelope, "the first envelope of a set-up is the recovery code's");
  }
  if (auto valid = ValidateNewEnvelope(recovery_code_envelope); !valid) {
    return std::unexpected(valid.error());
  }
  EnableContentEncryptionRequest request;
  *request.add_envelopes() = recovery_code_envelope;
  if (passkey_envelope != nullptr) {
    if (!passkey_envelope->has_passkey()) {
      return base::Fail(kInvalidEnvelope, "the second envelope of a set-up is the passkey's");
    }
    if (auto valid = ValidateNewEnvelope(*passkey_envelope); !valid) {
      return std::unexpected(valid.error());
    }
    *request.add_envelopes() = *passkey_envelope;
  }
  request.set_key_epoch(1);
  return request;
}

EnableContentEncryptionRequest TurnBackOnRequest() { return {}; }

bool IsMacLocked(const ::users::v1::ContentEncryption* state, bool holds_keyring) {
  return state != nullptr && state->enabled() && !holds_keyring;
}

SealingDecision SealsNewSessions(grpc::StatusCode status,
                                 const ::users::v1::GetContentEncryptionResponse& reply) {
  switch (status) {
    case grpc::StatusCode::OK:
      return reply.content_encryption().enabled() ? SealingDecision::kSeal
                                                  : SealingDecision::kDoNotSeal;
    case grpc::StatusCode::UNIMPLEMENTED:
      return SealingDecision::kDoNotSeal;
    default:
      return SealingDecision::kCallFailed;
  }
}

}  // namespace rules::users

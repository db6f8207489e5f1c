#include "schemas/rules/users/envelopes.h"

#include <fmt/format.h>

namespace rules::users {

using ::users::v1::ContentKeyEnvelope;

base::Result<void> ValidateSealedKeyring(const common::v1::SealedContent& sealed) {
  if (sealed.key_epoch() != 0) {
    return base::Fail(kInvalidEnvelope,
                      fmt::format("a sealed keyring names epoch {}, not 0", sealed.key_epoch()));
  }
  if (sealed.nonce().size() != kSealedNonceLength) {
    return base::Fail(kInvalidEnvelope, fmt::format("a sealed keyring's nonce is {} bytes, not {}",
                                                    sealed.nonce().size(), kSealedNonceLength));
  }
  if (sealed.ciphertext().size() < kSealedTagLength) {
    return base::Fail(kInvalidEnvelope,
                      fmt::format("a sealed keyring's ciphertext is {} bytes, shorter than its tag",
                                  sealed.ciphertext().size()));
  }
  if (sealed.compression() != common::v1::SEALED_COMPRESSION_UNSPECIFIED) {
    return base::Fail(kInvalidEnvelope, "a sealed keyring is never compressed");
  }
  return {};
}

base::Result<ContentKeyEnvelope> NewRecoveryCodeEnvelope(
    const common::v1::SealedContent& sealed_keyring, std::string_view salt) {
  ContentKeyEnvelope envelope;
  envelope.set_label(std::string(kRecoveryCodeEnvelopeLabel));
  *envelope.mutable_keyring() = sealed_keyring;
  envelope.mutable_recovery_code()->set_salt(std::string(salt));
  if (auto valid = ValidateNewEnvelope(envelope); !valid) return std::unexpected(valid.error());
  return envelope;
}

base::Result<ContentKeyEnvelope> NewPasskeyEnvelope(const common::v1::SealedContent& sealed_keyring,
                                                    std::string_view relying_party_id,
                                                    std::string_view credential_id,
                                                    std::string_view prf_salt) {
  ContentKeyEnvelope envelope;
  envelope.set_label(std::string(kPasskeyEnvelopeLabel));
  *envelope.mutable_keyring() = sealed_keyring;
  auto* passkey = envelope.mutable_passkey();
  passkey->set_relying_party_id(std::string(relying_party_id));
  passkey->set_credential_id(std::string(credential_id));
  passkey->set_prf_salt(std::string(prf_salt));
  if (auto valid = ValidateNewEnvelope(envelope); !valid) return std::unexpected(valid.error());
  return envelope;
}

base::Result<void> ValidateNewEnvelope(const ContentKeyEnvelope& envelope) {
  if (!envelope.id().empty()) {
    return base::Fail(kInvalidEnvelope, "a new envelope has no id; the server gives it");
  }
  if (envelope.has_created_at()) {
    return base::Fail(kInvalidEnvelope, "a new envelope has no creation time; the server sets it");
  }
  switch (envelope.unlock_case()) {
    case ContentKeyEnvelope::kRecoveryCode:
      if (envelope.label() != kRecoveryCodeEnvelopeLabel) {
        return base::Fail(kInvalidEnvelope,
                          "a recovery-code envelope is labelled \"Recovery code\"");
      }
      if (envelope.recovery_code().salt().size() != kRecoveryCodeSaltLength) {
        return base::Fail(kInvalidEnvelope, fmt::format("a recovery-code salt is {} bytes, not {}",
                                                        envelope.recovery_code().salt().size(),
                                                        kRecoveryCodeSaltLength));
      }
      break;
    case ContentKeyEnvelope::kPasskey: {
      const auto& passkey = envelope.passkey();
      if (envelope.label() != kPasskeyEnvelopeLabel) {
        return base::Fail(kInvalidEnvelope, "a passkey envelope is labelled \"Passkey\"");
      }
      if (passkey.relying_party_id().empty()) {
        return base::Fail(kInvalidEnvelope, "a passkey envelope names its relying party");
      }
      if (passkey.credential_id().empty()) {
        return base::Fail(kInvalidEnvelope, "a passkey envelope names its credential");
      }
      if (passkey.prf_salt().size() != kPrfSaltLength) {
        return base::Fail(kInvalidEnvelope, fmt::format("a PRF salt is {} bytes, not {}",
                                                        passkey.prf_salt().size(), kPrfSaltLength));
      }
      break;
    }
    case ContentKeyEnvelope::UNLOCK_NOT_SET:
      return base::Fail(kInvalidEnvelope, "an envelope names its way of unlocking");
  }
  if (!envelope.has_keyring()) {
    return base::Fail(kInvalidEnvelope, "an envelope carries the sealed keyring");
  }
  return ValidateSealedKeyring(envelope.keyring());
}

std::vector<const ContentKeyEnvelope*> EnvelopesToTry(const ::users::v1::ContentEncryption& state,
                                                      UnlockKind kind) {
  std::vector<const ContentKeyEnvelope*> envelopes;
  for (const ContentKeyEnvelope& envelope : state.envelopes()) {
    if (!envelope.has_keyring()) continue;
    const bool usable =
        kind == UnlockKind::kRecoveryCode
            ? envelope.has_recovery_code() && !envelope.recovery_code().salt().empty()
            : envelope.has_passkey() && !envelope.passkey().credential_id().empty() &&
                  !envelope.passkey().prf_salt().empty();
    if (usable) envelopes.push_back(&envelope);
  }
  return envelopes;
}

}  // namespace rules::users

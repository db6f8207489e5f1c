#pragma once

// Keyring envelopes: the account's keyring sealed for one way of unlocking it (a recovery code
// or a passkey with the PRF extension). Which envelopes a Mac writes, and which received ones
// it tries when it unlocks.

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "common/v1/sealing_types.pb.h"
#include "users/v1/content_encryption.pb.h"

namespace rules::users {

// The labels written on new envelopes.
inline constexpr std::string_view kRecoveryCodeEnvelopeLabel = "Recovery code";
inline constexpr std::string_view kPasskeyEnvelopeLabel = "Passkey";

// The random inputs of new envelopes: the recovery-code salt and the passkey's PRF salt.
inline constexpr std::size_t kRecoveryCodeSaltLength = 16;
inline constexpr std::size_t kPrfSaltLength = 32;

// The AES-GCM nonce and tag lengths of a sealed record.
inline constexpr std::size_t kSealedNonceLength = 12;
inline constexpr std::size_t kSealedTagLength = 16;

inline constexpr base::ErrorKind kInvalidEnvelope{"invalid keyring envelope"};

// The ways of unlocking a keyring.
enum class UnlockKind { kRecoveryCode, kPasskey };

// The shape of a keyring sealed under a wrapping key: epoch 0, a 12-byte nonce, a ciphertext of
// at least the 16-byte tag, no compression. Errors are of kind kInvalidEnvelope.
base::Result<void> ValidateSealedKeyring(const common::v1::SealedContent& sealed);

// A new recovery-code envelope: label "Recovery code", the sealed keyring and the 16-byte salt;
// no id and no creation time (the server gives both).
base::Result<::users::v1::ContentKeyEnvelope> NewRecoveryCodeEnvelope(
    const common::v1::SealedContent& sealed_keyring, std::string_view salt);

// A new passkey envelope: label "Passkey", the sealed keyring, the relying party, the passkey's
// credential id and the 32-byte PRF salt.
base::Result<::users::v1::ContentKeyEnvelope> NewPasskeyEnvelope(
    const common::v1::SealedContent& sealed_keyring, std::string_view relying_party_id,
    std::string_view credential_id, std::string_view prf_salt);

// Whether `envelope` is one this Mac may send as new: no id, no creation time, exactly one way
// of unlocking with its label and complete inputs, and a sealed keyring of the right shape.
base::Result<void> ValidateNewEnvelope(const ::users::v1::ContentKeyEnvelope& envelope);

// The account's envelopes of `kind` that can be tried, in the record's order: each has a sealed
// keyring and what unlocking needs (a salt; or a credential id and a PRF salt). Others are
// skipped; the pointers refer into `state`.
std::vector<const ::users::v1::ContentKeyEnvelope*> EnvelopesToTry(
    const ::users::v1::ContentEncryption& state, UnlockKind kind);

}  // namespace rules::users

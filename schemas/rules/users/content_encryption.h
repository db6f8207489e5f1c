#pragma once

// The account's content-encryption setting: turning it on, whether a Mac counts as locked, and
// whether new sessions are sealed.

#include <grpcpp/support/status_code_enum.h>

#include "base/error.h"
#include "users/v1/content_encryption.pb.h"

namespace rules::users {

// The request of the first set-up: the recovery-code envelope, then the passkey envelope when a
// passkey was registered (null when that failed), and key epoch 1, the new keyring's only
// epoch. Both envelopes must pass ValidateNewEnvelope and be of their kind.
base::Result<::users::v1::EnableContentEncryptionRequest> FirstSetupRequest(
    const ::users::v1::ContentKeyEnvelope& recovery_code_envelope,
    const ::users::v1::ContentKeyEnvelope* passkey_envelope);

// The request that turns encryption back on with the keys and envelopes the account has: no
// envelopes and key epoch 0.
::users::v1::EnableContentEncryptionRequest TurnBackOnRequest();

// While the account's record says encryption is on, a Mac without the keyring is locked. With
// no record yet (null) or with encryption off, it is not. This is the app's presence flag
// `content_encryption_locked`.
bool IsMacLocked(const ::users::v1::ContentEncryption* state, bool holds_keyring);

// What a GetContentEncryption call decides for sealing new sessions and published intents.
enum class SealingDecision {
  kSeal,        // the call succeeded and the account's record says encryption is on
  kDoNotSeal,   // the record says it is off (or absent), or the server offers no encryption
  kCallFailed,  // any other failure: the caller passes the call's error on
};
SealingDecision SealsNewSessions(grpc::StatusCode status,
                                 const ::users::v1::GetContentEncryptionResponse& reply);

}  // namespace rules::users

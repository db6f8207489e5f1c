#pragma once

// Sign-in by QR code: the session code shown in the code and the secret that stays with the
// waiting Mac, and what the server's answers mean.

#include <optional>
#include <string>
#include <string_view>

#include "auth/v1/auth_api.pb.h"
#include "base/error.h"
#include "schemas/rules/ids/random.h"

namespace rules::auth {

// The secret: 32 random bytes as 64 lower-case hexadecimal digits.
inline constexpr std::size_t kQrSessionSecretBytes = 32;
inline constexpr std::size_t kQrSessionSecretLength = 64;

inline constexpr base::ErrorKind kQrSessionRejected{"QR sign-in session rejected"};

// One QR sign-in session.
struct QrSession {
  std::string code;    // a ULID made at the current time, in its text form
  std::string secret;  // never part of the QR code
};

// A new session: a fresh code from `clock` and `random`, and a fresh secret from `random`.
QrSession NewQrSession(const ids::Clock& clock, const ids::RandomSource& random);

// Whether `text` is a session code (a ULID text) or a session secret (64 lower-case hex digits).
bool IsQrSessionCode(std::string_view text);
bool IsQrSessionSecret(std::string_view text);

// The requests that register the session and ask whether it has been allowed; both carry the
// same code and secret.
::auth::v1::CreateQRLoginInfoRequest QrSessionRegistration(const QrSession& session);
::auth::v1::ValidateQRLoginRequest QrSessionValidation(const QrSession& session);

// The server's answer to the registration: `success` false fails with "Server rejected session
// creation".
base::Result<void> CheckQrSessionCreated(const ::auth::v1::CreateQRLoginInfoResponse& reply);

}  // namespace rules::auth

#include "schemas/rules/auth/qr_login.h"

#include <array>
#include <chrono>

#include "base/hex.h"
#include "schemas/rules/ids/ulid.h"

namespace rules::auth {

QrSession NewQrSession(const ids::Clock& clock, const ids::RandomSource& random) {
  const auto now = clock();
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::array<std::uint8_t, 10> entropy{};
  random(entropy);
  QrSession session;
  session.code =
      ids::Ulid::FromParts(milliseconds < 0 ? 0 : static_cast<std::uint64_t>(milliseconds), entropy)
          .ToString();

  std::array<std::uint8_t, kQrSessionSecretBytes> secret{};
  random(secret);
  session.secret = base::HexEncode(secret);
  return session;
}

bool IsQrSessionCode(std::string_view text) { return ids::IsUlid(text); }

bool IsQrSessionSecret(std::string_view text) {
  if (text.size() != kQrSessionSecretLength) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

::auth::v1::CreateQRLoginInfoRequest QrSessionRegistration(const QrSession& session) {
  ::auth::v1::CreateQRLoginInfoRequest request;
  request.set_session_code(session.code);
  request.set_session_secret(session.secret);
  return request;
}

::auth::v1::ValidateQRLoginRequest QrSessionValidation(const QrSession& session) {
  ::auth::v1::ValidateQRLoginRequest request;
  request.set_session_code(session.code);
  request.set_session_secret(session.secret);
  return request;
}

base::Result<void> CheckQrSessionCreated(const ::auth::v1::CreateQRLoginInfoResponse& reply) {
  if (reply.success()) return {};
  return base::Fail(kQrSessionRejected, "Server rejected session creation");
}

}  // namespace rules::auth

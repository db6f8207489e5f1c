#include "schemas/rules/auth/pkce.h"

#include <openssl/sha.h>

#include <array>

#include "base/base64.h"

namespace rules::auth {

std::string CodeVerifierFrom(std::span<const std::uint8_t, kCodeVerifierRandomBytes> random) {
  return base::EncodeBase64Url(random);
}

std::string NewCodeVerifier(const ids::RandomSource& random) {
  std::array<std::uint8_t, kCodeVerifierRandomBytes> bytes{};
  random(bytes);
  return CodeVerifierFrom(bytes);
}

std::string CodeChallengeS256(std::string_view verifier) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  return base::EncodeBase64Url(digest);
}

bool IsCodeVerifier(std::string_view text) {
  if (text.size() < 43 || text.size() > 128) return false;
  for (char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (!unreserved) return false;
  }
  return true;
}

::auth::v1::ExchangeSignInCodeRequest SignInCodeExchange(std::string_view code,
                                                         std::string_view verifier) {
  ::auth::v1::ExchangeSignInCodeRequest request;
  request.set_code(std::string(code));
  request.set_code_verifier(std::string(verifier));
  return request;
}

}  // namespace rules::auth

#pragma once

// The proof key (RFC 7636, method S256) of a web sign-in: a verifier made when the sign-in
// begins, its challenge sent with the start request, and the verifier sent again with the
// one-time code that the sign-in hands back.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "auth/v1/auth_api.pb.h"
#include "schemas/rules/ids/random.h"

namespace rules::auth {

inline constexpr std::size_t kCodeVerifierRandomBytes = 32;
// 32 bytes in unpadded base64url.
inline constexpr std::size_t kCodeVerifierLength = 43;

// The verifier of `random`: unpadded base64url, 43 characters.
std::string CodeVerifierFrom(std::span<const std::uint8_t, kCodeVerifierRandomBytes> random);
// A new verifier from `random`.
std::string NewCodeVerifier(const ids::RandomSource& random);

// The S256 challenge: the SHA-256 of the verifier's bytes in unpadded base64url (43 characters).
std::string CodeChallengeS256(std::string_view verifier);

// Whether `text` is a verifier as RFC 7636 allows one: 43 to 128 characters of
// "A-Z a-z 0-9 - . _ ~".
bool IsCodeVerifier(std::string_view text);

// The exchange of the sign-in's one-time code with the verifier of the same sign-in.
::auth::v1::ExchangeSignInCodeRequest SignInCodeExchange(std::string_view code,
                                                         std::string_view verifier);

}  // namespace rules::auth

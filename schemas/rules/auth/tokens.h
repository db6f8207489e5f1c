#pragma once

// The tokens a sign-in or a renewal hands back, and when the access token expires.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "auth/v1/auth_api.pb.h"

namespace rules::auth {

// What the app keeps of a signed-in user's tokens. Holds secrets: never log or print it.
struct SessionTokens {
  std::string access_token;
  std::string refresh_token;
  // None when the server named no lifetime (or one below 1 second).
  std::optional<std::chrono::system_clock::time_point> expires_at;
};

// The expiry of an access token whose lifetime `expires_in` (seconds) counts from `arrived`:
// none when the lifetime is below 1.
std::optional<std::chrono::system_clock::time_point> AccessTokenExpiry(
    std::chrono::system_clock::time_point arrived, std::int32_t expires_in);

// The tokens of a sign-in answer.
SessionTokens TokensFromLogin(const ::auth::v1::LoginResponse& reply,
                              std::chrono::system_clock::time_point arrived);
SessionTokens TokensFromSignInCode(const ::auth::v1::ExchangeSignInCodeResponse& reply,
                                   std::chrono::system_clock::time_point arrived);

// The tokens of an allowed QR session, without an expiry (its `expires_in` is not read); none
// while the session has not been allowed (an empty access token, whatever else is filled).
std::optional<SessionTokens> TokensFromQrValidation(
    const ::auth::v1::ValidateQRLoginResponse& reply);

// The renewal request for the refresh token held.
::auth::v1::CreateTokenRequest TokenRenewal(std::string_view refresh_token);

// The tokens after a renewal: the new access token and expiry, and the new refresh token, or
// the one held when the answer has none.
SessionTokens RenewedTokens(const SessionTokens& held, const ::auth::v1::CreateTokenResponse& reply,
                            std::chrono::system_clock::time_point arrived);

// The Google sign-in request: the Firebase user's ID token and the app's bundle identifier
// (empty when the bundle has none); the other credentials stay empty.
::auth::v1::LoginRequest GoogleLogin(std::string_view firebase_id_token,
                                     std::string_view bundle_identifier);

}  // namespace rules::auth

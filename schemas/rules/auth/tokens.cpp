#include "schemas/rules/auth/tokens.h"

namespace rules::auth {

std::optional<std::chrono::system_clock::time_point> AccessTokenExpiry(
    std::chrono::system_clock::time_point arrived, std::int32_t expires_in) {
  if (expires_in < 1) return std::nullopt;
  return arrived + std::chrono::seconds(expires_in);
}

SessionTokens TokensFromLogin(const ::auth::v1::LoginResponse& reply,
                              std::chrono::system_clock::time_point arrived) {
  return {reply.access_token(), reply.refresh_token(),
          AccessTokenExpiry(arrived, reply.expires_in())};
}

SessionTokens TokensFromSignInCode(const ::auth::v1::ExchangeSignInCodeResponse& reply,
                                   std::chrono::system_clock::time_point arrived) {
  return {reply.access_token(), reply.refresh_token(),
          AccessTokenExpiry(arrived, reply.expires_in())};
}

std::optional<SessionTokens> TokensFromQrValidation(
    const ::auth::v1::ValidateQRLoginResponse& reply) {
  if (reply.access_token().empty()) return std::nullopt;
  return SessionTokens{reply.access_token(), reply.refresh_token(), std::nullopt};
}

::auth::v1::CreateTokenRequest TokenRenewal(std::string_view refresh_token) {
  ::auth::v1::CreateTokenRequest request;
  request.set_refresh_token(std::string(refresh_token));
  return request;
}

SessionTokens RenewedTokens(const SessionTokens& held, const ::auth::v1::CreateTokenResponse& reply,
                            std::chrono::system_clock::time_point arrived) {
  return {reply.access_token(),
          reply.refresh_token().empty() ? held.refresh_token : reply.refresh_token(),
          AccessTokenExpiry(arrived, reply.expires_in())};
}

::auth::v1::LoginRequest GoogleLogin(std::string_view firebase_id_token,
                                     std::string_view bundle_identifier) {
  ::auth::v1::LoginRequest request;
  request.set_fb_id_token(std::string(firebase_id_token));
  request.set_client_id(std::string(bundle_identifier));
  return request;
}

}  // namespace rules::auth

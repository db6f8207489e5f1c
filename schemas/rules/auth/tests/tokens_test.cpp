#include "schemas/rules/auth/tokens.h"

#include <gtest/gtest.h>

#include "testkit/bytes.h"

namespace rules::auth {
namespace {

using namespace std::chrono_literals;
const auto kArrived = std::chrono::system_clock::time_point(1'700'000'000s);

TEST(Tokens, LifetimesBelowOneSecondGiveNoExpiry) {
  EXPECT_EQ(AccessTokenExpiry(kArrived, 0), std::nullopt);
  EXPECT_EQ(AccessTokenExpiry(kArrived, -1), std::nullopt);
  EXPECT_EQ(AccessTokenExpiry(kArrived, INT32_MIN), std::nullopt);
  EXPECT_EQ(AccessTokenExpiry(kArrived, 1), kArrived + 1s);
  EXPECT_EQ(AccessTokenExpiry(kArrived, 3600), kArrived + 1h);
  EXPECT_EQ(AccessTokenExpiry(kArrived, INT32_MAX), kArrived + std::chrono::seconds(INT32_MAX));
}

TEST(Tokens, SignInAnswersGiveTokensAndExpiry) {
  ::auth::v1::LoginResponse login;
  login.set_access_token("a");
  login.set_refresh_token("r");
  login.set_expires_in(60);
  login.set_user_id("u");
  const auto tokens = TokensFromLogin(login, kArrived);
  EXPECT_EQ(tokens.access_token, "a");
  EXPECT_EQ(tokens.refresh_token, "r");
  EXPECT_EQ(tokens.expires_at, kArrived + 60s);

  ::auth::v1::ExchangeSignInCodeResponse exchange;
  exchange.set_access_token("a");
  exchange.set_expires_in(-5);
  EXPECT_EQ(TokensFromSignInCode(exchange, kArrived).expires_at, std::nullopt);
}

TEST(Tokens, AQrSessionWithoutAccessTokenIsNotAllowedYet) {
  ::auth::v1::ValidateQRLoginResponse pending;
  pending.set_refresh_token("r");
  pending.set_expires_in(60);
  pending.set_user_id("u");
  EXPECT_EQ(TokensFromQrValidation(pending), std::nullopt);

  pending.set_access_token("a");
  const auto allowed = TokensFromQrValidation(pending);
  ASSERT_TRUE(allowed);
  EXPECT_EQ(allowed->refresh_token, "r");
  EXPECT_EQ(allowed->expires_at, std::nullopt);  // expires_in is not read here
}

TEST(Tokens, RenewalKeepsTheHeldRefreshTokenWhenNoneComesBack) {
  const SessionTokens held{"old", "refresh-1", kArrived};
  EXPECT_EQ(TokenRenewal(held.refresh_token).refresh_token(), "refresh-1");
  ::auth::v1::CreateTokenResponse reply;
  reply.set_access_token("new");
  reply.set_expires_in(120);
  const auto renewed = RenewedTokens(held, reply, kArrived + 10s);
  EXPECT_EQ(renewed.access_token, "new");
  EXPECT_EQ(renewed.refresh_token, "refresh-1");
  EXPECT_EQ(renewed.expires_at, kArrived + 130s);
  reply.set_refresh_token("refresh-2");
  EXPECT_EQ(RenewedTokens(held, reply, kArrived).refresh_token, "refresh-2");
}

TEST(Tokens, WireFormsOfTheTokenMessages) {
  ::auth::v1::LoginResponse login;
  login.set_refresh_token("r");
  login.set_expires_in(7);
  ::auth::v1::CreateTokenResponse renewal;
  renewal.set_refresh_token("r");
  renewal.set_expires_in(7);
  // The refresh token is field 2 of the one and field 3 of the other, the lifetime the reverse.
  EXPECT_EQ(testkit::WireHex(login), "12 01 72 18 07");
  EXPECT_EQ(testkit::WireHex(renewal), "10 07 1a 01 72");

  login.set_expires_in(0);
  EXPECT_EQ(testkit::WireHex(login), "12 01 72");
  login.set_expires_in(-1);
  EXPECT_EQ(testkit::WireHex(login), "12 01 72 18 ff ff ff ff ff ff ff ff ff 01");

  // A field this schema does not declare stays and is written back after the known ones.
  ::auth::v1::LoginResponse with_unknown;
  ASSERT_TRUE(
      with_unknown.ParseFromString(std::string("\x2a\x01x\x0a\x01"
                                               "a",
                                               6)));
  EXPECT_EQ(with_unknown.access_token(), "a");
  EXPECT_EQ(testkit::WireHex(with_unknown), "0a 01 61 2a 01 78");

  EXPECT_EQ(::auth::v1::LogoutRequest().SerializeAsString(), "");
  ::auth::v1::DeleteResponse from_nothing;
  EXPECT_TRUE(from_nothing.ParseFromString(""));
}

TEST(Tokens, GoogleSignInSendsOnlyTheIdTokenAndBundle) {
  const auto request = GoogleLogin("t", "com.direri.app");
  EXPECT_TRUE(request.username().empty());
  EXPECT_TRUE(request.password().empty());
  EXPECT_TRUE(request.authorization_code().empty());
  EXPECT_EQ(testkit::Json(request), R"({"fbIdToken":"t","clientId":"com.direri.app"})");
  EXPECT_EQ(testkit::WireHex(GoogleLogin("t", "")), "22 01 74");
}

}  // namespace
}  // namespace rules::auth

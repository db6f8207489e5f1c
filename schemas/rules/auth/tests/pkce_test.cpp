#include "schemas/rules/auth/pkce.h"

#include <gtest/gtest.h>

#include <array>

#include "testkit/bytes.h"

namespace rules::auth {
namespace {

// The example of RFC 7636, appendix B.
constexpr std::array<std::uint8_t, 32> kRfcRandom = {
    116, 24,  223, 180, 151, 153, 224, 37,  79, 250, 96, 125, 216, 173, 187, 186,
    22,  212, 37,  77,  105, 214, 191, 240, 91, 88,  5,  88,  83,  132, 141, 121};

TEST(Pkce, MatchesTheStandardsExample) {
  const std::string verifier = CodeVerifierFrom(kRfcRandom);
  EXPECT_EQ(verifier, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
  EXPECT_EQ(CodeChallengeS256(verifier), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, VerifiersAre43UrlSafeCharacters) {
  const std::string verifier = NewCodeVerifier([](std::span<std::uint8_t> out) {
    for (auto& b : out) b = 0xfb;  // bits that base64 writes as "+" and "/"
  });
  EXPECT_EQ(verifier.size(), kCodeVerifierLength);
  EXPECT_EQ(verifier.find_first_of("+/="), std::string::npos);
  EXPECT_TRUE(IsCodeVerifier(verifier));
  EXPECT_EQ(CodeChallengeS256(verifier).size(), 43u);
}

TEST(Pkce, AcceptsVerifiersOfTheStandardsAlphabetAndLength) {
  EXPECT_TRUE(IsCodeVerifier(std::string(43, 'a')));
  EXPECT_TRUE(IsCodeVerifier(std::string(128, '~')));
  EXPECT_TRUE(IsCodeVerifier("abc-._~" + std::string(36, 'Z')));
  EXPECT_FALSE(IsCodeVerifier(std::string(42, 'a')));
  EXPECT_FALSE(IsCodeVerifier(std::string(129, 'a')));
  EXPECT_FALSE(IsCodeVerifier(std::string(42, 'a') + "+"));
  EXPECT_FALSE(IsCodeVerifier(std::string(42, 'a') + "="));
}

TEST(Pkce, ExchangeCarriesTheCodeAndTheVerifier) {
  const auto request = SignInCodeExchange("c0de", "v");
  EXPECT_EQ(testkit::WireHex(request), "0a 04 63 30 64 65 12 01 76");
  EXPECT_EQ(testkit::Json(request), R"({"code":"c0de","codeVerifier":"v"})");
}

}  // namespace
}  // namespace rules::auth

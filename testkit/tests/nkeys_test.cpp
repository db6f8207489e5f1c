#include "testkit/nkeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/bytes.h"
#include "testkit/nats_jwt.h"

namespace testkit {
namespace {

using nkeys::Role;

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(Nkeys, Base32FollowsRfc4648WithoutPadding) {
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""},
      {"f", "MY"},
      {"fo", "MZXQ"},
      {"foo", "MZXW6"},
      {"foob", "MZXW6YQ"},
      {"fooba", "MZXW6YTB"},
      {"foobar", "MZXW6YTBOI"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(nkeys::EncodeBase32(Bytes(plain)), encoded) << plain;
    EXPECT_EQ(nkeys::DecodeBase32(encoded), Bytes(plain)) << encoded;
  }
  // A length no whole bytes give, padding, lower case and left-over bits that are not zero.
  for (const std::string_view bad : {"MZXW6YTBO", "MY======", "mzxw6", "MZ", "M1"}) {
    EXPECT_FALSE(nkeys::DecodeBase32(bad)) << bad;
  }
}

TEST(Nkeys, Crc16IsXmodem) { EXPECT_EQ(nkeys::Crc16(Bytes("123456789")), 0x31C3); }

TEST(Nkeys, SignsAsRfc8032) {
  struct Case {
    std::string seed, public_key, message, signature;
  };
  const Case cases[] = {
      {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e3970"
       "1cf9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613"
       "d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
  };
  for (const auto& c : cases) {
    const auto pair = nkeys::KeyPair::FromSeed(Role::kUser, FromHex(c.seed));
    const auto& key = pair.raw_public_key();
    EXPECT_EQ(ToHex(std::string(key.begin(), key.end())), c.public_key);
    const std::string signature = pair.Sign(FromHex(c.message));
    EXPECT_EQ(ToHex(signature), c.signature);
    EXPECT_TRUE(nkeys::Verify(key, FromHex(c.message), signature));
    EXPECT_FALSE(nkeys::Verify(key, FromHex(c.message) + "x", signature));
    EXPECT_EQ(pair.SignBase64Url(FromHex(c.message)).size(), 86u);
  }
  EXPECT_THROW(nkeys::KeyPair::FromSeed(Role::kUser, std::string(31, 'x')), std::invalid_argument);
}

TEST(Nkeys, TextFormsNameTheRoleAndCarryACheckSum) {
  const std::pair<Role, std::string_view> roles[] = {
      {Role::kOperator, "O"}, {Role::kAccount, "A"}, {Role::kUser, "U"}};
  for (const auto& [role, letter] : roles) {
    const auto pair = nkeys::KeyPair::Generate(role);
    const std::string key = pair.PublicKey();
    const std::string seed = pair.EncodedSeed();
    EXPECT_EQ(key.size(), 56u);
    EXPECT_TRUE(key.starts_with(letter)) << key;
    EXPECT_EQ(seed.size(), 58u);
    EXPECT_TRUE(seed.starts_with("S" + std::string(letter))) << letter;

    EXPECT_EQ(nkeys::DecodePublicKey(role, key), pair.raw_public_key());
    const auto decoded_seed = nkeys::DecodeSeed(seed);
    ASSERT_TRUE(decoded_seed);
    EXPECT_EQ(decoded_seed->first, role);
    EXPECT_EQ(std::string(decoded_seed->second.begin(), decoded_seed->second.end()),
              pair.RawSeed());

    // Another role, or one character changed, is refused.
    const Role other = role == Role::kUser ? Role::kAccount : Role::kUser;
    EXPECT_FALSE(nkeys::DecodePublicKey(other, key));
    std::string changed = key;
    changed[20] = changed[20] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(nkeys::DecodePublicKey(role, changed));
    EXPECT_FALSE(nkeys::DecodeSeed(key));
  }
}

TEST(NatsJwt, UserJwtIsSignedByTheAccountAndIsNoBearerToken) {
  const auto account = nkeys::KeyPair::Generate(Role::kAccount);
  const auto user = nkeys::KeyPair::Generate(Role::kUser);
  const auto expires = std::chrono::system_clock::time_point(std::chrono::seconds(2000000000));
  natsjwt::UserOptions options;
  options.name = "agent-1";
  options.expires = expires;
  options.subscribe_allow = {"user.u1.>"};
  const std::string jwt = natsjwt::MintUser(account, user.PublicKey(), options);

  const auto claims = natsjwt::VerifiedClaims(jwt);
  ASSERT_TRUE(claims) << jwt;
  EXPECT_EQ((*claims)["iss"], account.PublicKey());
  EXPECT_EQ((*claims)["sub"], user.PublicKey());
  EXPECT_EQ((*claims)["name"], "agent-1");
  EXPECT_EQ((*claims)["exp"], 2000000000);
  EXPECT_TRUE(nkeys::DecodeBase32((*claims)["jti"].get<std::string>()));
  const auto& nats = (*claims)["nats"];
  EXPECT_EQ(nats["type"], "user");
  EXPECT_EQ(nats["version"], 2);
  EXPECT_FALSE(nats.contains("bearer_token"));
  EXPECT_EQ(nats["sub"]["allow"], nlohmann::json::array({"user.u1.>"}));
  EXPECT_EQ(nats["subs"], -1);

  // A changed claim breaks the signature.
  std::string changed = jwt;
  changed[jwt.find('.') + 5] ^= 1;
  EXPECT_FALSE(natsjwt::VerifiedClaims(changed));
  // Only an account signs user JWTs, only an operator accounts.
  EXPECT_THROW(natsjwt::MintUser(user, user.PublicKey()), std::invalid_argument);
  EXPECT_THROW(natsjwt::MintAccount(account, account.PublicKey(), "a"), std::invalid_argument);
}

TEST(NatsJwt, OperatorSignsItselfAndItsAccounts) {
  const auto op = nkeys::KeyPair::Generate(Role::kOperator);
  const auto account = nkeys::KeyPair::Generate(Role::kAccount);
  const auto operator_claims = natsjwt::VerifiedClaims(natsjwt::MintOperator(op, "local"));
  ASSERT_TRUE(operator_claims);
  EXPECT_EQ((*operator_claims)["iss"], op.PublicKey());
  EXPECT_EQ((*operator_claims)["sub"], op.PublicKey());
  EXPECT_EQ((*operator_claims)["nats"]["type"], "operator");

  const auto account_claims =
      natsjwt::VerifiedClaims(natsjwt::MintAccount(op, account.PublicKey(), "users"));
  ASSERT_TRUE(account_claims);
  EXPECT_EQ((*account_claims)["iss"], op.PublicKey());
  EXPECT_EQ((*account_claims)["sub"], account.PublicKey());
  EXPECT_EQ((*account_claims)["nats"]["type"], "account");
  EXPECT_EQ((*account_claims)["nats"]["limits"]["conn"], -1);
}

}  // namespace
}  // namespace testkit

#include "testkit/nats_jwt.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <stdexcept>

#include "base/base64.h"

namespace testkit::natsjwt {

namespace {

using nlohmann::json;

// Names of the message server's JWT format.
constexpr std::string_view kHeader = R"({"alg":"ed25519-nkey","typ":"JWT"})";
constexpr std::string_view kAlgorithm = "ed25519-nkey";
constexpr std::string_view kJwtType = "JWT";
constexpr int kClaimsVersion = 2;
constexpr int kUnlimited = -1;

std::string Base64Url(std::string_view bytes) {
  return base::EncodeBase64Url({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// SHA-512/256 of `bytes`.
std::string Sha512_256(std::string_view bytes) {
  std::array<unsigned char, 32> digest;
  unsigned int size = 0;
  std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, "SHA512-256", nullptr),
                                                     EVP_MD_free);
  if (!md || EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, md.get(), nullptr) != 1 ||
      size != digest.size()) {
    throw std::runtime_error("SHA-512/256 failed");
  }
  return std::string(digest.begin(), digest.end());
}

// Signs `claims` (without iss, iat and jti, which this adds) as `issuer`.
std::string Sign(const nkeys::KeyPair& issuer, json claims) {
  claims["iss"] = issuer.PublicKey();
  claims["iat"] = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  // A unique id: the hash of the other claims.
  const std::string hash = Sha512_256(claims.dump());
  claims["jti"] =
      nkeys::EncodeBase32({reinterpret_cast<const std::uint8_t*>(hash.data()), hash.size()});
  const std::string signing_input = Base64Url(kHeader) + "." + Base64Url(claims.dump());
  return signing_input + "." + Base64Url(issuer.Sign(signing_input));
}

json Allow(const std::vector<std::string>& subjects) {
  json permission = json::object();
  if (!subjects.empty()) permission["allow"] = subjects;
  return permission;
}

std::optional<std::string> FromBase64Url(std::string_view text) {
  return base::DecodeBase64Url(text);
}

}  // namespace

std::string MintOperator(const nkeys::KeyPair& operator_key, std::string_view name) {
  if (operator_key.role() != nkeys::Role::kOperator) {
    throw std::invalid_argument("an operator JWT is signed by an operator key");
  }
  return Sign(operator_key, json{{"sub", operator_key.PublicKey()},
                                 {"name", name},
                                 {"nats", {{"type", "operator"}, {"version", kClaimsVersion}}}});
}

std::string MintAccount(const nkeys::KeyPair& operator_key, std::string_view account_public_key,
                        std::string_view name) {
  if (operator_key.role() != nkeys::Role::kOperator ||
      !nkeys::DecodePublicKey(nkeys::Role::kAccount, account_public_key)) {
    throw std::invalid_argument("an account JWT is an operator's claim on an account key");
  }
  const json limits{{"subs", kUnlimited},    {"data", kUnlimited},    {"payload", kUnlimited},
                    {"imports", kUnlimited}, {"exports", kUnlimited}, {"wildcards", true},
                    {"conn", kUnlimited},    {"leaf", kUnlimited}};
  return Sign(
      operator_key,
      json{{"sub", account_public_key},
           {"name", name},
           {"nats", {{"limits", limits}, {"type", "account"}, {"version", kClaimsVersion}}}});
}

std::string MintUser(const nkeys::KeyPair& account_key, std::string_view user_public_key,
                     const UserOptions& options) {
  if (account_key.role() != nkeys::Role::kAccount ||
      !nkeys::DecodePublicKey(nkeys::Role::kUser, user_public_key)) {
    throw std::invalid_argument("a user JWT is an account's claim on a user key");
  }
  json claims{{"sub", user_public_key},
              {"name", options.name},
              {"nats",
               {{"pub", Allow(options.publish_allow)},
                {"sub", Allow(options.subscribe_allow)},
                {"subs", kUnlimited},
                {"data", kUnlimited},
                {"payload", kUnlimited},
                {"type", "user"},
                {"version", kClaimsVersion}}}};
  if (options.expires) {
    claims["exp"] =
        std::chrono::duration_cast<std::chrono::seconds>(options.expires->time_since_epoch())
            .count();
  }
  return Sign(account_key, std::move(claims));
}

std::optional<nlohmann::json> VerifiedClaims(std::string_view jwt) {
  const auto first = jwt.find('.');
  const auto second = first == std::string_view::npos ? first : jwt.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto header_text = FromBase64Url(jwt.substr(0, first));
  const auto claims_text = FromBase64Url(jwt.substr(first + 1, second - first - 1));
  const auto signature = FromBase64Url(jwt.substr(second + 1));
  if (!header_text || !claims_text || !signature) return std::nullopt;
  const json header = json::parse(*header_text, nullptr, false);
  json claims = json::parse(*claims_text, nullptr, false);
  if (!header.is_object() || header.value("alg", "") != kAlgorithm ||
      header.value("typ", "") != kJwtType || !claims.is_object() || !claims.contains("iss") ||
      !claims["iss"].is_string()) {
    return std::nullopt;
  }
  const std::string issuer = claims["iss"];
  std::optional<std::array<std::uint8_t, 32>> key;
  if (issuer.starts_with('O')) key = nkeys::DecodePublicKey(nkeys::Role::kOperator, issuer);
  if (issuer.starts_with('A')) key = nkeys::DecodePublicKey(nkeys::Role::kAccount, issuer);
  if (!key || !nkeys::Verify(*key, jwt.substr(0, second), *signature)) return std::nullopt;
  return claims;
}

}  // namespace testkit::natsjwt

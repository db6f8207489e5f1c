#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "testkit/nkeys.h"

// The JWTs that the live channel's message server trusts in operator mode: an operator JWT
// (self-signed), an account JWT signed by the operator and user JWTs signed by the account.
// Each is header.claims.signature: the header {"alg":"ed25519-nkey","typ":"JWT"}, the claims
// (jti, iat, iss, sub, name, optionally exp, and "nats" with the type and version 2) and the
// issuer's Ed25519 signature of "header.claims", all three in unpadded base64url.
//
// User JWTs are never bearer tokens: the server checks that the client signed its nonce with
// the user's key. Account and user limits are unlimited (-1): the server reads a missing limit
// as zero, which refuses every connection, subscription or payload.

namespace testkit::natsjwt {

struct UserOptions {
  std::string name = "live-channel-user";
  // "exp": the server refuses the JWT afterwards and drops its connections when it passes.
  std::optional<std::chrono::system_clock::time_point> expires;
  // Subjects the user may publish or subscribe to; empty allows every subject.
  std::vector<std::string> publish_allow;
  std::vector<std::string> subscribe_allow;
};

std::string MintOperator(const nkeys::KeyPair& operator_key, std::string_view name);
std::string MintAccount(const nkeys::KeyPair& operator_key, std::string_view account_public_key,
                        std::string_view name);
std::string MintUser(const nkeys::KeyPair& account_key, std::string_view user_public_key,
                     const UserOptions& options = {});

// The claims of `jwt` when its header is the Ed25519 one and its signature is valid for the key
// its "iss" names; none otherwise.
std::optional<nlohmann::json> VerifiedClaims(std::string_view jwt);

}  // namespace testkit::natsjwt

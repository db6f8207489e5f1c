#pragma once

// The checks a downloaded archive passes before anything reads it: its SHA-256 is the one the
// feed names, and the feed's Ed25519 signature over those 32 digest bytes verifies with the
// public key the app is built with. Either failing means the archive is not ours.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace platform::updates {

// The archive or its signature is not what the feed and the key vouch for.
inline constexpr base::ErrorKind kNotAuthentic{"update not authentic"};

using Sha256Digest = std::array<std::uint8_t, 32>;

// Hashes bytes as they arrive.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::string_view bytes);
  Sha256Digest Finish();

 private:
  void* ctx_;  // EVP_MD_CTX
};

// A raw 32-byte Ed25519 public key, given in base64 ("the update signing key is not 32 bytes in
// base64" otherwise).
base::Result<std::array<std::uint8_t, 32>> ParsePublicKey(std::string_view base64);

// Succeeds when `signature` (64 bytes) is a valid Ed25519 signature of `message` under
// `public_key`. Error (kNotAuthentic): "update signature does not verify".
base::Result<void> VerifySignature(std::span<const std::uint8_t, 32> public_key,
                                   std::span<const std::uint8_t> message,
                                   std::string_view signature);

// The archive's digest against the feed's "sha256" (lower-case hex), then the signature over
// the digest. Errors (kNotAuthentic): "update archive checksum does not match the feed",
// "update signature does not verify".
base::Result<void> VerifyArchive(const Sha256Digest& digest, std::string_view expected_sha256,
                                 std::string_view signature,
                                 std::span<const std::uint8_t, 32> public_key);

}  // namespace platform::updates

#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "schemas/rules/sealing/keyring.h"

namespace rules::sealing {

// The primitives of sealed content: HKDF-SHA256, HMAC-SHA256 and AES-256-GCM (OpenSSL).

inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

using Nonce = std::array<std::uint8_t, kNonceSize>;

// 32 bytes of HKDF-SHA256 with the content key as input keying material, an empty salt and
// `info` (a scope's joined label parts).
base::Result<ContentKey> DeriveKey(const ContentKey& content_key, std::string_view info);

// The first 12 bytes of HMAC-SHA256 under `nonce_key` over the associated data, one zero byte
// and the payload: the nonce the agent derives, the same for the same payload and scope.
base::Result<Nonce> DeriveNonce(const ContentKey& nonce_key, std::string_view associated_data,
                                std::string_view payload);

// AES-256-GCM: the encrypted payload followed by the 16-byte tag.
base::Result<std::string> EncryptGcm(const ContentKey& key, const Nonce& nonce,
                                     std::string_view associated_data, std::string_view payload);

// Verifies and decrypts `ciphertext` (the encrypted bytes followed by the tag). A ciphertext
// shorter than the tag or a failed tag check fails with "open sealed content: ..."
// (kDamagedContent).
base::Result<std::string> DecryptGcm(const ContentKey& key, const Nonce& nonce,
                                     std::string_view associated_data, std::string_view ciphertext);

}  // namespace rules::sealing

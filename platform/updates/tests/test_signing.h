#pragma once

// Update signing as the release tooling does it, for tests: an Ed25519 key pair made fresh,
// signatures over an archive's SHA-256, and a feed item describing an archive.

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/base64.h"
#include "base/hex.h"
#include "platform/updates/feed.h"
#include "platform/updates/verify.h"

namespace platform::updates::testing {

class SigningKey {
 public:
  SigningKey() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    key_.reset(key);
  }

  std::array<std::uint8_t, 32> PublicKey() const {
    std::array<std::uint8_t, 32> raw{};
    size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key_.get(), raw.data(), &length);
    return raw;
  }
  std::string PublicKeyBase64() const { return base::EncodeBase64(PublicKey()); }

  // 64 raw bytes.
  std::string Sign(std::string_view message) const {
    std::string signature(64, '\0');
    size_t length = signature.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_.get());
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    return signature;
  }

 private:
  struct Free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  std::unique_ptr<EVP_PKEY, Free> key_;
};

inline Sha256Digest DigestOf(std::string_view bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return hash.Finish();
}

// A feed item for `archive` at `url`, signed by `key`.
inline FeedItem SignedItem(const SigningKey& key, std::string_view archive, std::string url,
                           std::int64_t build, std::string version = "2.0.0") {
  const auto digest = DigestOf(archive);
  FeedItem item;
  item.version = std::move(version);
  item.build = build;
  item.url = std::move(url);
  item.size = archive.size();
  item.sha256 = base::HexEncode(digest);
  item.signature =
      key.Sign(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
  return item;
}

}  // namespace platform::updates::testing

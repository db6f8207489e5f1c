#include "platform/updates/verify.h"

#include <openssl/evp.h>

#include <memory>

#include "base/base64.h"
#include "base/hex.h"

namespace platform::updates {

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr);
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256::Update(std::string_view bytes) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size());
}

Sha256Digest Sha256::Finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest.data(), &length);
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr);
  return digest;
}

base::Result<std::array<std::uint8_t, 32>> ParsePublicKey(std::string_view base64) {
  auto raw = base::DecodeBase64(base64);
  if (!raw || raw->size() != 32) {
    return base::Fail(kNotAuthentic, "the update signing key is not 32 bytes in base64");
  }
  std::array<std::uint8_t, 32> key{};
  std::copy(raw->begin(), raw->end(), key.begin());
  return key;
}

base::Result<void> VerifySignature(std::span<const std::uint8_t, 32> public_key,
                                   std::span<const std::uint8_t> message,
                                   std::string_view signature) {
  auto refused = [] { return base::Fail(kNotAuthentic, "update signature does not verify"); };
  if (signature.size() != 64) return refused();
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()),
      &EVP_PKEY_free);
  if (!key) return refused();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return refused();
  }
  const int ok =
      EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                       signature.size(), message.data(), message.size());
  if (ok != 1) return refused();
  return {};
}

base::Result<void> VerifyArchive(const Sha256Digest& digest, std::string_view expected_sha256,
                                 std::string_view signature,
                                 std::span<const std::uint8_t, 32> public_key) {
  if (base::HexEncode(digest) != expected_sha256) {
    return base::Fail(kNotAuthentic, "update archive checksum does not match the feed");
  }
  return VerifySignature(public_key, digest, signature);
}

}  // namespace platform::updates

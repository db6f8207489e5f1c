#include "schemas/rules/sealing/cipher.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <memory>
#include <optional>

#include "schemas/rules/sealing/errors.h"

namespace rules::sealing {
namespace {

// EVP update calls take an int length: feed long inputs in slices.
constexpr std::size_t kSlice = std::size_t{1} << 30;

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

std::string_view AsText(const ContentKey& key) {
  return {reinterpret_cast<const char*>(key.data()), key.size()};
}

// HMAC-SHA256 under `key` over the chunks, one after another.
std::optional<ContentKey> Hmac(const ContentKey& key,
                               std::initializer_list<std::string_view> chunks) {
  std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr),
                                                        &EVP_MAC_free);
  if (!mac) return std::nullopt;
  std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_new(mac.get()),
                                                                &EVP_MAC_CTX_free);
  if (!ctx) return std::nullopt;
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_end(),
  };
  if (EVP_MAC_init(ctx.get(), key.data(), key.size(), params) != 1) return std::nullopt;
  for (std::string_view chunk : chunks) {
    if (EVP_MAC_update(ctx.get(), Bytes(chunk), chunk.size()) != 1) return std::nullopt;
  }
  ContentKey out{};
  std::size_t out_size = 0;
  if (EVP_MAC_final(ctx.get(), out.data(), &out_size, out.size()) != 1 || out_size != out.size()) {
    return std::nullopt;
  }
  return out;
}

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

base::Error Damaged(std::string_view why) {
  return base::Error(kDamagedContent, std::string("open sealed content: ").append(why));
}

// Runs EVP_CipherUpdate over `input` in slices, appending to `out` at `*written`.
bool UpdateAll(EVP_CIPHER_CTX* ctx, std::string_view input, unsigned char* out,
               std::size_t* written) {
  for (std::size_t at = 0; at < input.size(); at += kSlice) {
    const std::size_t n = std::min(kSlice, input.size() - at);
    int len = 0;
    if (EVP_CipherUpdate(ctx, out ? out + *written : nullptr, &len, Bytes(input) + at,
                         static_cast<int>(n)) != 1) {
      return false;
    }
    if (out) *written += static_cast<std::size_t>(len);
  }
  return true;
}

}  // namespace

// HKDF (RFC 5869) over OpenSSL's HMAC-SHA256. OpenSSL 3.0's own HKDF refuses an info longer than
// 1,024 bytes, and a scope's label holds a history id of any length.
base::Result<ContentKey> DeriveKey(const ContentKey& content_key, std::string_view info) {
  // Extract with an empty salt (the same as a salt of zeros), then one block of expand: 32
  // bytes, the length of one SHA-256 output.
  const ContentKey no_salt{};
  auto pseudo_random_key = Hmac(no_salt, {AsText(content_key)});
  if (!pseudo_random_key) return base::Fail("derive key: HMAC failed");
  KeyWipe wipe(*pseudo_random_key);
  auto derived = Hmac(*pseudo_random_key, {info, std::string_view("\x01", 1)});
  if (!derived) return base::Fail("derive key: HMAC failed");
  return *derived;
}

base::Result<Nonce> DeriveNonce(const ContentKey& nonce_key, std::string_view associated_data,
                                std::string_view payload) {
  auto mac = Hmac(nonce_key, {associated_data, std::string_view("\0", 1), payload});
  if (!mac) return base::Fail("derive nonce: HMAC failed");
  KeyWipe wipe(*mac);
  Nonce nonce;
  std::copy_n(mac->begin(), kNonceSize, nonce.begin());
  return nonce;
}

base::Result<std::string> EncryptGcm(const ContentKey& key, const Nonce& nonce,
                                     std::string_view associated_data, std::string_view payload) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return base::Fail("encrypt: out of memory");
  std::string out(payload.size() + kTagSize, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  std::size_t written = 0;
  int final_len = 0;
  if (EVP_EncryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), key.data(), nonce.data(), nullptr) != 1 ||
      !UpdateAll(ctx.get(), associated_data, nullptr, nullptr) ||
      !UpdateAll(ctx.get(), payload, bytes, &written) ||
      EVP_EncryptFinal_ex(ctx.get(), bytes + written, &final_len) != 1 ||
      written + static_cast<std::size_t>(final_len) != payload.size() ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, bytes + payload.size()) != 1) {
    return base::Fail("encrypt: AES-256-GCM failed");
  }
  return out;
}

base::Result<std::string> DecryptGcm(const ContentKey& key, const Nonce& nonce,
                                     std::string_view associated_data,
                                     std::string_view ciphertext) {
  if (ciphertext.size() < kTagSize) {
    return std::unexpected(Damaged("ciphertext is shorter than its 16-byte tag"));
  }
  const std::string_view encrypted = ciphertext.substr(0, ciphertext.size() - kTagSize);
  std::string tag(ciphertext.substr(encrypted.size()));
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return base::Fail("decrypt: out of memory");
  std::string out(encrypted.size(), '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  std::size_t written = 0;
  if (EVP_DecryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), key.data(), nonce.data(), nullptr) != 1 ||
      !UpdateAll(ctx.get(), associated_data, nullptr, nullptr) ||
      !UpdateAll(ctx.get(), encrypted, bytes, &written) ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1) {
    return base::Fail("decrypt: AES-256-GCM failed");
  }
  int final_len = 0;
  if (EVP_DecryptFinal_ex(ctx.get(), bytes + written, &final_len) != 1) {
    OPENSSL_cleanse(out.data(), out.size());
    return std::unexpected(Damaged("message authentication failed"));
  }
  return out;
}

}  // namespace rules::sealing

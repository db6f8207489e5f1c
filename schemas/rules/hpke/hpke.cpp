#include "schemas/rules/hpke/hpke.h"

#include <fmt/format.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <algorithm>
#include <array>
#include <climits>
#include <limits>

namespace rules::hpke {
namespace {

constexpr std::string_view kVersionLabel = "HPKE-v1";
constexpr std::size_t kHashSize = 32;    // Nh of HKDF-SHA256
constexpr std::size_t kSecretSize = 32;  // Nsecret of the KEM
constexpr char kModeBase = 0x00;

std::string TwoBytes(std::size_t value) {
  return std::string{static_cast<char>((value >> 8) & 0xff), static_cast<char>(value & 0xff)};
}

// "KEM" || I2OSP(kem_id, 2)
std::string KemSuiteId() { return "KEM" + TwoBytes(kKemId); }

// "HPKE" || I2OSP(kem_id, 2) || I2OSP(kdf_id, 2) || I2OSP(aead_id, 2)
std::string HpkeSuiteId() {
  return "HPKE" + TwoBytes(kKemId) + TwoBytes(kKdfId) + TwoBytes(kAeadId);
}

// A failure after an OpenSSL call: its error queue is dropped so that it cannot surface later
// in an unrelated call on this thread.
std::unexpected<base::Error> OpenSslFail(std::string message) {
  ERR_clear_error();
  return base::Fail(std::move(message));
}

struct KdfFree {
  void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfCtxFree {
  void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

OSSL_PARAM OctetParam(const char* name, std::string_view bytes) {
  // OpenSSL only reads from these buffers.
  return OSSL_PARAM_construct_octet_string(name, const_cast<char*>(bytes.data()), bytes.size());
}

// HKDF-SHA256 (RFC 5869) in one of OpenSSL's single-step modes.
base::Result<SecretBytes> Hkdf(int mode, std::string_view key, std::string_view salt,
                               std::string_view info, std::size_t length) {
  std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr));
  if (!kdf) return OpenSslFail("HKDF-SHA256 is not available");
  std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) return OpenSslFail("HKDF-SHA256 is not available");

  char digest[] = "SHA256";
  OSSL_PARAM params[6];
  std::size_t count = 0;
  params[count++] = OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode);
  params[count++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  params[count++] = OctetParam(OSSL_KDF_PARAM_KEY, key);
  if (mode == EVP_KDF_HKDF_MODE_EXTRACT_ONLY) {
    params[count++] = OctetParam(OSSL_KDF_PARAM_SALT, salt);
  } else {
    params[count++] = OctetParam(OSSL_KDF_PARAM_INFO, info);
  }
  params[count] = OSSL_PARAM_construct_end();

  std::string out(length, '\0');
  if (EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), out.size(), params) <=
      0) {
    OPENSSL_cleanse(out.data(), out.size());
    return OpenSslFail("HKDF-SHA256 failed");
  }
  return SecretBytes(std::move(out));
}

// Extract(salt, ikm); an empty salt stands for Nh zero bytes (RFC 5869, section 2.2).
base::Result<SecretBytes> Extract(std::string_view salt, std::string_view ikm) {
  static constexpr std::array<char, kHashSize> kZeroSalt{};
  if (salt.empty()) salt = std::string_view(kZeroSalt.data(), kZeroSalt.size());
  return Hkdf(EVP_KDF_HKDF_MODE_EXTRACT_ONLY, ikm, salt, {}, kHashSize);
}

base::Result<SecretBytes> Expand(std::string_view prk, std::string_view info, std::size_t length) {
  return Hkdf(EVP_KDF_HKDF_MODE_EXPAND_ONLY, prk, {}, info, length);
}

// LabeledExtract(salt, label, ikm) = Extract(salt, "HPKE-v1" || suite_id || label || ikm)
base::Result<SecretBytes> LabeledExtract(std::string_view suite_id, std::string_view salt,
                                         std::string_view label, std::string_view ikm) {
  SecretBytes labeled_ikm(fmt::format("{}{}{}{}", kVersionLabel, suite_id, label, ikm));
  return Extract(salt, labeled_ikm.view());
}

// LabeledExpand(prk, label, info, L) =
//   Expand(prk, I2OSP(L, 2) || "HPKE-v1" || suite_id || label || info, L)
base::Result<SecretBytes> LabeledExpand(std::string_view suite_id, std::string_view prk,
                                        std::string_view label, std::string_view info,
                                        std::size_t length) {
  const std::string labeled_info =
      fmt::format("{}{}{}{}{}", TwoBytes(length), kVersionLabel, suite_id, label, info);
  return Expand(prk, labeled_info, length);
}

base::Result<std::unique_ptr<EVP_PKEY, PkeyFree>> PublicKeyFrom(std::string_view raw,
                                                                std::string_view what) {
  if (raw.size() != kPublicKeySize) {
    return base::Fail(fmt::format("{} has {} bytes, want {}", what, raw.size(), kPublicKeySize));
  }
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_PKEY_new_raw_public_key_ex(
      nullptr, "X25519", nullptr, reinterpret_cast<const unsigned char*>(raw.data()), raw.size()));
  if (!key) return OpenSslFail(fmt::format("{} is not an X25519 public key", what));
  return key;
}

// DH(sk, pk): the X25519 shared value. The all-zero value, which a small-order public key
// yields, is refused (RFC 9180, section 7.1.4).
base::Result<SecretBytes> Dh(EVP_PKEY* private_key, EVP_PKEY* public_key) {
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(
      EVP_PKEY_CTX_new_from_pkey(nullptr, private_key, nullptr));
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 ||
      EVP_PKEY_derive_set_peer(ctx.get(), public_key) <= 0) {
    return OpenSslFail("X25519 key agreement failed");
  }
  std::string out(kPublicKeySize, '\0');
  std::size_t length = out.size();
  const int derived =
      EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length);
  SecretBytes shared(std::move(out));
  static constexpr std::array<char, kPublicKeySize> kZeros{};
  if (derived <= 0 || length != kPublicKeySize ||
      CRYPTO_memcmp(shared.view().data(), kZeros.data(), kZeros.size()) == 0) {
    return OpenSslFail("X25519 key agreement failed");
  }
  return shared;
}

// ExtractAndExpand(dh, kem_context) of DHKEM.
base::Result<SecretBytes> ExtractAndExpand(std::string_view dh, std::string_view kem_context) {
  const std::string suite_id = KemSuiteId();
  auto eae_prk = LabeledExtract(suite_id, "", "eae_prk", dh);
  if (!eae_prk) return std::unexpected(eae_prk.error());
  return LabeledExpand(suite_id, eae_prk->view(), "shared_secret", kem_context, kSecretSize);
}

base::Result<std::string> AeadSeal(std::string_view key, std::string_view nonce,
                                   std::string_view aad, std::string_view plaintext) {
  if (plaintext.size() > static_cast<std::size_t>(INT_MAX) - kTagSize ||
      aad.size() > static_cast<std::size_t>(INT_MAX)) {
    return base::Fail("message is too large");
  }
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  const auto* key_bytes = reinterpret_cast<const unsigned char*>(key.data());
  const auto* nonce_bytes = reinterpret_cast<const unsigned char*>(nonce.data());
  if (!ctx || EVP_EncryptInit_ex2(ctx.get(), EVP_chacha20_poly1305(), key_bytes, nonce_bytes,
                                  nullptr) <= 0) {
    return OpenSslFail("ChaCha20-Poly1305 is not available");
  }
  int length = 0;
  if (!aad.empty() && EVP_EncryptUpdate(ctx.get(), nullptr, &length,
                                        reinterpret_cast<const unsigned char*>(aad.data()),
                                        static_cast<int>(aad.size())) <= 0) {
    return OpenSslFail("ChaCha20-Poly1305 encryption failed");
  }
  std::string out(plaintext.size() + kTagSize, '\0');
  auto* out_bytes = reinterpret_cast<unsigned char*>(out.data());
  int written = 0;
  if (!plaintext.empty()) {
    if (EVP_EncryptUpdate(ctx.get(), out_bytes, &written,
                          reinterpret_cast<const unsigned char*>(plaintext.data()),
                          static_cast<int>(plaintext.size())) <= 0) {
      return OpenSslFail("ChaCha20-Poly1305 encryption failed");
    }
  }
  if (EVP_EncryptFinal_ex(ctx.get(), out_bytes + written, &length) <= 0 ||
      static_cast<std::size_t>(written + length) != plaintext.size() ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTagSize),
                          out_bytes + plaintext.size()) <= 0) {
    return OpenSslFail("ChaCha20-Poly1305 encryption failed");
  }
  return out;
}

base::Result<std::string> AeadOpen(std::string_view key, std::string_view nonce,
                                   std::string_view aad, std::string_view ciphertext) {
  if (ciphertext.size() < kTagSize) return base::Fail("ciphertext is shorter than its tag");
  if (ciphertext.size() > static_cast<std::size_t>(INT_MAX) ||
      aad.size() > static_cast<std::size_t>(INT_MAX)) {
    return base::Fail("message is too large");
  }
  const std::size_t body_size = ciphertext.size() - kTagSize;
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  const auto* key_bytes = reinterpret_cast<const unsigned char*>(key.data());
  const auto* nonce_bytes = reinterpret_cast<const unsigned char*>(nonce.data());
  if (!ctx || EVP_DecryptInit_ex2(ctx.get(), EVP_chacha20_poly1305(), key_bytes, nonce_bytes,
                                  nullptr) <= 0) {
    return OpenSslFail("ChaCha20-Poly1305 is not available");
  }
  int length = 0;
  if (!aad.empty() && EVP_DecryptUpdate(ctx.get(), nullptr, &length,
                                        reinterpret_cast<const unsigned char*>(aad.data()),
                                        static_cast<int>(aad.size())) <= 0) {
    return OpenSslFail("message authentication failed");
  }
  std::string out(body_size, '\0');
  auto* out_bytes = reinterpret_cast<unsigned char*>(out.data());
  int written = 0;
  if (body_size > 0 && EVP_DecryptUpdate(ctx.get(), out_bytes, &written,
                                         reinterpret_cast<const unsigned char*>(ciphertext.data()),
                                         static_cast<int>(body_size)) <= 0) {
    OPENSSL_cleanse(out.data(), out.size());
    return OpenSslFail("message authentication failed");
  }
  // The tag is only read; OpenSSL's interface takes a non-const pointer.
  std::array<unsigned char, kTagSize> tag;
  std::copy(ciphertext.end() - kTagSize, ciphertext.end(), tag.begin());
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagSize),
                          tag.data()) <= 0 ||
      EVP_DecryptFinal_ex(ctx.get(), out_bytes + written, &length) <= 0 ||
      static_cast<std::size_t>(written + length) != body_size) {
    OPENSSL_cleanse(out.data(), out.size());
    return OpenSslFail("message authentication failed");
  }
  return out;
}

}  // namespace

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
  other.Wipe();
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    Wipe();
    bytes_ = std::move(other.bytes_);
    other.Wipe();
  }
  return *this;
}

SecretBytes::~SecretBytes() { Wipe(); }

// Wipes the whole buffer, also what a move may have left in the small-string buffer.
void SecretBytes::Wipe() {
  bytes_.resize(bytes_.capacity());
  OPENSSL_cleanse(bytes_.data(), bytes_.size());
  bytes_.clear();
}

void PrivateKey::Free::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

PrivateKey::~PrivateKey() = default;

base::Result<PrivateKey> PrivateKey::FromBytes(std::string_view raw) {
  if (raw.size() != kPrivateKeySize) {
    return base::Fail(
        fmt::format("private key has {} bytes, want {}", raw.size(), kPrivateKeySize));
  }
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key_ex(
      nullptr, "X25519", nullptr, reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  if (key == nullptr) return OpenSslFail("could not make an X25519 private key");
  return PrivateKey(key);
}

base::Result<std::string> PrivateKey::PublicKey() const {
  std::string out(kPublicKeySize, '\0');
  std::size_t length = out.size();
  if (!key_ ||
      EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(out.data()),
                                  &length) <= 0 ||
      length != kPublicKeySize) {
    return OpenSslFail("could not read the X25519 public key");
  }
  return out;
}

base::Result<SecretBytes> PrivateKey::Bytes() const {
  std::string out(kPrivateKeySize, '\0');
  std::size_t length = out.size();
  const int read = key_ ? EVP_PKEY_get_raw_private_key(
                              key_.get(), reinterpret_cast<unsigned char*>(out.data()), &length)
                        : 0;
  SecretBytes bytes(std::move(out));
  if (read <= 0 || length != kPrivateKeySize) {
    return OpenSslFail("could not read the X25519 private key");
  }
  return bytes;
}

base::Result<KeyPair> GenerateKeyPair() {
  EVP_PKEY* raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519");
  if (raw == nullptr) return OpenSslFail("could not make an X25519 key");
  PrivateKey key = PrivateKey::Adopt(raw);
  auto public_key = key.PublicKey();
  if (!public_key) return std::unexpected(public_key.error());
  return KeyPair{std::move(key), std::move(*public_key)};
}

base::Result<KeyPair> DeriveKeyPair(std::string_view ikm) {
  if (ikm.size() < kPrivateKeySize) {
    return base::Fail(
        fmt::format("key material has {} bytes, want at least {}", ikm.size(), kPrivateKeySize));
  }
  const std::string suite_id = KemSuiteId();
  auto dkp_prk = LabeledExtract(suite_id, "", "dkp_prk", ikm);
  if (!dkp_prk) return std::unexpected(dkp_prk.error());
  auto sk = LabeledExpand(suite_id, dkp_prk->view(), "sk", "", kPrivateKeySize);
  if (!sk) return std::unexpected(sk.error());
  auto key = PrivateKey::FromBytes(sk->view());
  if (!key) return std::unexpected(key.error());
  auto public_key = key->PublicKey();
  if (!public_key) return std::unexpected(public_key.error());
  return KeyPair{std::move(*key), std::move(*public_key)};
}

base::Result<Encapsulation> Encap(std::string_view recipient_public_key, const KeyPair& ephemeral) {
  auto recipient = PublicKeyFrom(recipient_public_key, "recipient public key");
  if (!recipient) return std::unexpected(recipient.error());
  auto dh = Dh(ephemeral.private_key.get(), recipient->get());
  if (!dh) return std::unexpected(dh.error());
  const std::string kem_context = fmt::format("{}{}", ephemeral.public_key, recipient_public_key);
  auto shared_secret = ExtractAndExpand(dh->view(), kem_context);
  if (!shared_secret) return std::unexpected(shared_secret.error());
  return Encapsulation{std::move(*shared_secret), ephemeral.public_key};
}

base::Result<SecretBytes> Decap(std::string_view encapsulated_key, const PrivateKey& recipient) {
  auto ephemeral = PublicKeyFrom(encapsulated_key, "encapsulated key");
  if (!ephemeral) return std::unexpected(ephemeral.error());
  auto dh = Dh(recipient.get(), ephemeral->get());
  if (!dh) return std::unexpected(dh.error());
  auto recipient_public_key = recipient.PublicKey();
  if (!recipient_public_key) return std::unexpected(recipient_public_key.error());
  const std::string kem_context = fmt::format("{}{}", encapsulated_key, *recipient_public_key);
  return ExtractAndExpand(dh->view(), kem_context);
}

base::Result<Context> Context::FromSharedSecret(std::string_view shared_secret,
                                                std::string_view info) {
  const std::string suite_id = HpkeSuiteId();
  // mode_base: psk and psk_id are empty.
  auto psk_id_hash = LabeledExtract(suite_id, "", "psk_id_hash", "");
  if (!psk_id_hash) return std::unexpected(psk_id_hash.error());
  auto info_hash = LabeledExtract(suite_id, "", "info_hash", info);
  if (!info_hash) return std::unexpected(info_hash.error());
  const std::string key_schedule_context =
      fmt::format("{}{}{}", kModeBase, psk_id_hash->view(), info_hash->view());

  auto secret = LabeledExtract(suite_id, shared_secret, "secret", "");
  if (!secret) return std::unexpected(secret.error());
  auto key = LabeledExpand(suite_id, secret->view(), "key", key_schedule_context, kKeySize);
  if (!key) return std::unexpected(key.error());
  auto base_nonce =
      LabeledExpand(suite_id, secret->view(), "base_nonce", key_schedule_context, kNonceSize);
  if (!base_nonce) return std::unexpected(base_nonce.error());
  auto exporter_secret =
      LabeledExpand(suite_id, secret->view(), "exp", key_schedule_context, kHashSize);
  if (!exporter_secret) return std::unexpected(exporter_secret.error());
  return Context(std::move(*key), std::move(*base_nonce), std::move(*exporter_secret));
}

// base_nonce XOR I2OSP(seq, Nn). The sequence number never wraps: after 2^64 - 1 messages the
// context refuses to go on instead of reusing a nonce.
base::Result<std::string> Context::NextNonce() const {
  if (sequence_ == std::numeric_limits<std::uint64_t>::max()) {
    return base::Fail("message limit reached");
  }
  std::string nonce(base_nonce_.view());
  for (std::size_t i = 0; i < sizeof(sequence_); ++i) {
    nonce[kNonceSize - 1 - i] ^= static_cast<char>((sequence_ >> (8 * i)) & 0xff);
  }
  return nonce;
}

base::Result<std::string> Context::Seal(std::string_view aad, std::string_view plaintext) {
  auto nonce = NextNonce();
  if (!nonce) return std::unexpected(nonce.error());
  auto sealed = AeadSeal(key_.view(), *nonce, aad, plaintext);
  if (sealed) ++sequence_;
  return sealed;
}

base::Result<std::string> Context::Open(std::string_view aad, std::string_view ciphertext) {
  auto nonce = NextNonce();
  if (!nonce) return std::unexpected(nonce.error());
  auto opened = AeadOpen(key_.view(), *nonce, aad, ciphertext);
  if (opened) ++sequence_;
  return opened;
}

base::Result<Sender> SetupBaseS(std::string_view recipient_public_key, std::string_view info) {
  auto ephemeral = GenerateKeyPair();
  if (!ephemeral) return std::unexpected(ephemeral.error());
  return SetupBaseS(recipient_public_key, info, *ephemeral);
}

base::Result<Sender> SetupBaseS(std::string_view recipient_public_key, std::string_view info,
                                const KeyPair& ephemeral) {
  auto encapsulation = Encap(recipient_public_key, ephemeral);
  if (!encapsulation) return std::unexpected(encapsulation.error());
  auto context = Context::FromSharedSecret(encapsulation->shared_secret.view(), info);
  if (!context) return std::unexpected(context.error());
  return Sender{std::move(encapsulation->encapsulated_key), std::move(*context)};
}

base::Result<Context> SetupBaseR(std::string_view encapsulated_key, const PrivateKey& recipient,
                                 std::string_view info) {
  auto shared_secret = Decap(encapsulated_key, recipient);
  if (!shared_secret) return std::unexpected(shared_secret.error());
  return Context::FromSharedSecret(shared_secret->view(), info);
}

}  // namespace rules::hpke

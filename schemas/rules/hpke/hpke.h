#pragma once

// Hybrid Public Key Encryption (RFC 9180) in base mode for the one suite this system uses:
// DHKEM(X25519, HKDF-SHA256), HKDF-SHA256 and ChaCha20-Poly1305 (0x0020, 0x0001, 0x0003).
// Built on OpenSSL's X25519, HKDF and ChaCha20-Poly1305; only the pieces this suite needs:
// the labeled KDF steps, Encap/Decap, the base-mode key schedule and Seal/Open with
// sequence-numbered nonces. No PSK or authenticated modes, no secret export.
//
// Byte strings travel as std::string / std::string_view, the way protobuf `bytes` fields hold
// them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace rules::hpke {

inline constexpr std::uint16_t kKemId = 0x0020;   // DHKEM(X25519, HKDF-SHA256)
inline constexpr std::uint16_t kKdfId = 0x0001;   // HKDF-SHA256
inline constexpr std::uint16_t kAeadId = 0x0003;  // ChaCha20-Poly1305

inline constexpr std::size_t kPublicKeySize = 32;   // Npk, also Nenc
inline constexpr std::size_t kPrivateKeySize = 32;  // Nsk
inline constexpr std::size_t kKeySize = 32;         // Nk
inline constexpr std::size_t kNonceSize = 12;       // Nn
inline constexpr std::size_t kTagSize = 16;         // Nt

// Bytes of key material, wiped when they go away. Move-only.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes();

  std::string_view view() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  void Wipe();
  std::string bytes_;
};

// An X25519 private key. Move-only; OpenSSL wipes it when it is freed.
class PrivateKey {
 public:
  // From the raw 32 bytes of RFC 7748 (any 32 bytes are a key; X25519 clamps them).
  static base::Result<PrivateKey> FromBytes(std::string_view raw);

  PrivateKey(PrivateKey&&) noexcept = default;
  PrivateKey& operator=(PrivateKey&&) noexcept = default;
  ~PrivateKey();

  // The raw 32-byte public key that belongs to this key.
  base::Result<std::string> PublicKey() const;
  // The raw 32 bytes of the key.
  base::Result<SecretBytes> Bytes() const;

  // Takes ownership of an OpenSSL X25519 key that holds a private key.
  static PrivateKey Adopt(EVP_PKEY* key) { return PrivateKey(key); }
  EVP_PKEY* get() const { return key_.get(); }

 private:
  struct Free {
    void operator()(EVP_PKEY* key) const;
  };
  explicit PrivateKey(EVP_PKEY* key) : key_(key) {}
  std::unique_ptr<EVP_PKEY, Free> key_;
};

// A private key with its raw 32-byte public key.
struct KeyPair {
  PrivateKey private_key;
  std::string public_key;
};

// A fresh key pair from OpenSSL's random generator.
base::Result<KeyPair> GenerateKeyPair();

// DeriveKeyPair of RFC 9180 (section 7.1.3): the key pair that `ikm` (at least 32 bytes of
// input keying material) determines.
base::Result<KeyPair> DeriveKeyPair(std::string_view ikm);

// What the sender's Encap yields: the KEM shared secret and the encapsulated key (the
// ephemeral public key) that goes to the recipient.
struct Encapsulation {
  SecretBytes shared_secret;
  std::string encapsulated_key;
};

// Encap of DHKEM(X25519, HKDF-SHA256) with the given ephemeral key pair. The ephemeral key
// must be fresh for every call: reusing one towards the same recipient reuses key and nonce.
base::Result<Encapsulation> Encap(std::string_view recipient_public_key, const KeyPair& ephemeral);

// Decap of DHKEM(X25519, HKDF-SHA256): the shared secret from the encapsulated key.
base::Result<SecretBytes> Decap(std::string_view encapsulated_key, const PrivateKey& recipient);

// An encryption context after the base-mode key schedule. Each Seal (on the sender's side) or
// successful Open (on the recipient's side) uses the next sequence number's nonce.
class Context {
 public:
  // KeySchedule of RFC 9180 (section 5.1) in mode_base: no PSK.
  static base::Result<Context> FromSharedSecret(std::string_view shared_secret,
                                                std::string_view info);

  // The ciphertext of `plaintext` followed by its 16-byte tag.
  base::Result<std::string> Seal(std::string_view aad, std::string_view plaintext);
  // The plaintext, or an error when the ciphertext, its tag or `aad` do not match.
  base::Result<std::string> Open(std::string_view aad, std::string_view ciphertext);

  std::uint64_t sequence() const { return sequence_; }

  // The key schedule's results, for checks against published test vectors.
  const SecretBytes& key() const { return key_; }
  const SecretBytes& base_nonce() const { return base_nonce_; }
  const SecretBytes& exporter_secret() const { return exporter_secret_; }

 private:
  Context(SecretBytes key, SecretBytes base_nonce, SecretBytes exporter_secret)
      : key_(std::move(key)),
        base_nonce_(std::move(base_nonce)),
        exporter_secret_(std::move(exporter_secret)) {}
  base::Result<std::string> NextNonce() const;

  SecretBytes key_;
  SecretBytes base_nonce_;
  SecretBytes exporter_secret_;
  std::uint64_t sequence_ = 0;
};

// The sender's side of SetupBaseS: the encapsulated key to send and the context to seal with.
struct Sender {
  std::string encapsulated_key;
  Context context;
};

// SetupBaseS with a fresh ephemeral key.
base::Result<Sender> SetupBaseS(std::string_view recipient_public_key, std::string_view info);
// SetupBaseS with the given ephemeral key (for tests; see Encap).
base::Result<Sender> SetupBaseS(std::string_view recipient_public_key, std::string_view info,
                                const KeyPair& ephemeral);

// SetupBaseR: the recipient's context from the encapsulated key.
base::Result<Context> SetupBaseR(std::string_view encapsulated_key, const PrivateKey& recipient,
                                 std::string_view info);

}  // namespace rules::hpke

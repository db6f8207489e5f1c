#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Ed25519 key pairs in the text form the live channel's message server reads (its "NKEYS"): a
// prefix byte naming the key's role, the 32 key bytes and a CRC16-XMODEM check (little-endian),
// all in RFC 4648 base32 without padding. A public key starts with "O" (operator), "A"
// (account) or "U" (user); a seed with "S" and then the role's letter ("SU...").
//
// For tests only: a malformed argument throws std::invalid_argument.

namespace testkit::nkeys {

enum class Role { kOperator, kAccount, kUser };

// RFC 4648 base32 (alphabet A-Z, 2-7) without "=" padding.
std::string EncodeBase32(std::span<const std::uint8_t> bytes);
// The bytes of unpadded base32 text, or none for a character outside the alphabet or a length
// that cannot come from whole bytes.
std::optional<std::vector<std::uint8_t>> DecodeBase32(std::string_view text);

// CRC16-XMODEM (polynomial 0x1021, initial value 0, no reflection).
std::uint16_t Crc16(std::span<const std::uint8_t> bytes);

// The text form of a 32-byte public key of `role`.
std::string EncodePublicKey(Role role, std::span<const std::uint8_t, 32> key);
// The 32 key bytes of a public key of `role`, or none when the text is not one (wrong role,
// length or check sum).
std::optional<std::array<std::uint8_t, 32>> DecodePublicKey(Role role, std::string_view text);

// The text form of a 32-byte seed whose public key has `role`.
std::string EncodeSeed(Role role, std::span<const std::uint8_t, 32> seed);
// The role and 32 seed bytes of an encoded seed, or none when the text is not one.
std::optional<std::pair<Role, std::array<std::uint8_t, 32>>> DecodeSeed(std::string_view text);

// True when `signature` is the Ed25519 signature of `data` by the 32-byte `public_key`.
bool Verify(std::span<const std::uint8_t, 32> public_key, std::string_view data,
            std::string_view signature);

// An Ed25519 key pair with a role.
class KeyPair {
 public:
  // A fresh pair from the system's random generator.
  static KeyPair Generate(Role role);
  // The pair of a raw 32-byte seed (RFC 8032 key derivation); throws when `raw_seed` is not 32
  // bytes long.
  static KeyPair FromSeed(Role role, std::string_view raw_seed);

  Role role() const { return role_; }
  // The raw 32-byte seed and public key.
  std::string RawSeed() const;
  const std::array<std::uint8_t, 32>& raw_public_key() const { return public_key_; }

  // "U..." / "A..." / "O...".
  std::string PublicKey() const;
  // "SU..." / "SA..." / "SO...". A secret: tests only.
  std::string EncodedSeed() const;

  // The 64-byte Ed25519 signature of `data`.
  std::string Sign(std::string_view data) const;
  // The signature of `data` in unpadded base64url (86 characters), as the message server takes
  // a signed nonce.
  std::string SignBase64Url(std::string_view data) const;

 private:
  KeyPair(Role role, std::span<const std::uint8_t, 32> seed);

  Role role_;
  std::array<std::uint8_t, 32> seed_{};
  std::array<std::uint8_t, 32> public_key_{};
};

}  // namespace testkit::nkeys

#include "testkit/nkeys.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "base/base64.h"
#include "base/random.h"

namespace testkit::nkeys {

namespace {

// Prefix bytes of the key text form: the first five bits name the kind of key.
constexpr std::uint8_t kPrefixSeed = 18 << 3;      // "S"
constexpr std::uint8_t kPrefixOperator = 14 << 3;  // "O"
constexpr std::uint8_t kPrefixAccount = 0;         // "A"
constexpr std::uint8_t kPrefixUser = 20 << 3;      // "U"

constexpr std::string_view kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

std::uint8_t PrefixOf(Role role) {
  switch (role) {
    case Role::kOperator:
      return kPrefixOperator;
    case Role::kAccount:
      return kPrefixAccount;
    case Role::kUser:
      return kPrefixUser;
  }
  throw std::invalid_argument("unknown key role");
}

std::optional<Role> RoleOf(std::uint8_t prefix) {
  switch (prefix) {
    case kPrefixOperator:
      return Role::kOperator;
    case kPrefixAccount:
      return Role::kAccount;
    case kPrefixUser:
      return Role::kUser;
    default:
      return std::nullopt;
  }
}

// `body` followed by its check sum, in base32.
std::string WithCheckSum(std::vector<std::uint8_t> body) {
  const std::uint16_t crc = Crc16(body);
  body.push_back(static_cast<std::uint8_t>(crc & 0xff));
  body.push_back(static_cast<std::uint8_t>(crc >> 8));
  return EncodeBase32(body);
}

// The body of base32 `text` of `body_size` bytes plus a matching check sum, or none.
std::optional<std::vector<std::uint8_t>> WithoutCheckSum(std::string_view text,
                                                         std::size_t body_size) {
  auto raw = DecodeBase32(text);
  if (!raw || raw->size() != body_size + 2) return std::nullopt;
  const std::uint16_t stored =
      static_cast<std::uint16_t>((*raw)[body_size] | ((*raw)[body_size + 1] << 8));
  raw->resize(body_size);
  if (Crc16(*raw) != stored) return std::nullopt;
  return raw;
}

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

}  // namespace

std::string EncodeBase32(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() * 8 + 4) / 5);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const std::uint8_t byte : bytes) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out.push_back(kBase32Alphabet[(buffer >> bits) & 31]);
    }
  }
  if (bits > 0) out.push_back(kBase32Alphabet[(buffer << (5 - bits)) & 31]);
  return out;
}

std::optional<std::vector<std::uint8_t>> DecodeBase32(std::string_view text) {
  // Lengths that whole bytes give: 8 characters hold 5 bytes; 2, 4, 5 and 7 left-over
  // characters hold 1 to 4 more.
  switch (text.size() % 8) {
    case 1:
    case 3:
    case 6:
      return std::nullopt;
    default:
      break;
  }
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 5 / 8);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : text) {
    const auto value = kBase32Alphabet.find(c);
    if (value == std::string_view::npos) return std::nullopt;
    buffer = (buffer << 5) | static_cast<std::uint32_t>(value);
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xff));
    }
  }
  // Left-over bits must be zero, so that each byte string has one spelling.
  if ((buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::uint16_t Crc16(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0;
  for (const std::uint8_t byte : bytes) {
    crc ^= static_cast<std::uint16_t>(byte << 8);
    for (int i = 0; i < 8; ++i) {
      crc = (crc & 0x8000) != 0 ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return crc;
}

std::string EncodePublicKey(Role role, std::span<const std::uint8_t, 32> key) {
  std::vector<std::uint8_t> body{PrefixOf(role)};
  body.insert(body.end(), key.begin(), key.end());
  return WithCheckSum(std::move(body));
}

std::optional<std::array<std::uint8_t, 32>> DecodePublicKey(Role role, std::string_view text) {
  const auto body = WithoutCheckSum(text, 33);
  if (!body || (*body)[0] != PrefixOf(role)) return std::nullopt;
  std::array<std::uint8_t, 32> key;
  std::copy(body->begin() + 1, body->end(), key.begin());
  return key;
}

std::string EncodeSeed(Role role, std::span<const std::uint8_t, 32> seed) {
  // Two prefix bytes: the seed's five bits, then the role's five bits spread over the rest.
  const std::uint8_t role_prefix = PrefixOf(role);
  std::vector<std::uint8_t> body{static_cast<std::uint8_t>(kPrefixSeed | (role_prefix >> 5)),
                                 static_cast<std::uint8_t>((role_prefix & 31) << 3)};
  body.insert(body.end(), seed.begin(), seed.end());
  return WithCheckSum(std::move(body));
}

std::optional<std::pair<Role, std::array<std::uint8_t, 32>>> DecodeSeed(std::string_view text) {
  const auto body = WithoutCheckSum(text, 34);
  if (!body || ((*body)[0] & 0xf8) != kPrefixSeed || ((*body)[1] & 7) != 0) return std::nullopt;
  const auto role = RoleOf(static_cast<std::uint8_t>((((*body)[0] & 7) << 5) | ((*body)[1] >> 3)));
  if (!role) return std::nullopt;
  std::array<std::uint8_t, 32> seed;
  std::copy(body->begin() + 2, body->end(), seed.begin());
  return std::pair{*role, seed};
}

bool Verify(std::span<const std::uint8_t, 32> public_key, std::string_view data,
            std::string_view signature) {
  PkeyPtr key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()),
      EVP_PKEY_free);
  MdCtxPtr context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!key || !context ||
      EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return false;
  }
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                          data.size()) == 1;
}

KeyPair KeyPair::Generate(Role role) {
  std::array<std::uint8_t, 32> seed;
  if (!base::FillSystemRandom(seed)) throw std::runtime_error("no random bytes for a key pair");
  return KeyPair(role, seed);
}

KeyPair KeyPair::FromSeed(Role role, std::string_view raw_seed) {
  if (raw_seed.size() != 32) throw std::invalid_argument("an Ed25519 seed has 32 bytes");
  std::array<std::uint8_t, 32> seed;
  std::copy(raw_seed.begin(), raw_seed.end(), seed.begin());
  return KeyPair(role, seed);
}

KeyPair::KeyPair(Role role, std::span<const std::uint8_t, 32> seed) : role_(role) {
  std::copy(seed.begin(), seed.end(), seed_.begin());
  PkeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed_.data(), seed_.size()),
              EVP_PKEY_free);
  std::size_t size = public_key_.size();
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), public_key_.data(), &size) != 1 ||
      size != public_key_.size()) {
    throw std::runtime_error("Ed25519 key derivation failed");
  }
}

std::string KeyPair::RawSeed() const { return std::string(seed_.begin(), seed_.end()); }

std::string KeyPair::PublicKey() const { return EncodePublicKey(role_, public_key_); }

std::string KeyPair::EncodedSeed() const { return EncodeSeed(role_, seed_); }

std::string KeyPair::Sign(std::string_view data) const {
  PkeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed_.data(), seed_.size()),
              EVP_PKEY_free);
  MdCtxPtr context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::string signature(64, '\0');
  std::size_t size = signature.size();
  if (!key || !context ||
      EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1 ||
      size != 64) {
    throw std::runtime_error("Ed25519 signing failed");
  }
  return signature;
}

std::string KeyPair::SignBase64Url(std::string_view data) const {
  const std::string signature = Sign(data);
  return base::EncodeBase64Url(
      {reinterpret_cast<const std::uint8_t*>(signature.data()), signature.size()});
}

}  // namespace testkit::nkeys

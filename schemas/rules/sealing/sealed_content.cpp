#include "schemas/rules/sealing/sealed_content.h"

#include <fmt/format.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <algorithm>
#include <climits>

#include "base/random.h"
#include "schemas/rules/sealing/cipher.h"
#include "schemas/rules/sealing/deflate.h"
#include "schemas/rules/sealing/errors.h"

namespace rules::sealing {
namespace {

using common::v1::SealedCompression;
using common::v1::SealedContent;

struct JoinedScope {
  std::string labels;
  std::string associated_data;
};

base::Result<JoinedScope> Join(const Scope& scope) {
  auto labels = JoinScopeParts(scope.label_parts);
  if (!labels) return std::unexpected(labels.error());
  auto data = JoinScopeParts(scope.data_parts);
  if (!data) return std::unexpected(data.error());
  return JoinedScope{std::move(*labels), std::move(*data)};
}

std::string_view AsText(const Nonce& nonce) {
  return {reinterpret_cast<const char*>(nonce.data()), nonce.size()};
}

base::Result<Nonce> RandomNonce(const RandomBytes& random) {
  Nonce nonce{};
  if (!random) return base::Fail("generate nonce: no source of random bytes");
  if (auto filled = random(nonce); !filled) {
    return std::unexpected(filled.error().Wrap("generate nonce"));
  }
  return nonce;
}

// Encrypts a payload that is already compressed or not, and records how.
base::Result<SealedContent> Encrypt(const ContentKey& key, const Nonce& nonce,
                                    std::string_view associated_data, std::string_view payload,
                                    std::uint32_t epoch, SealedCompression compression) {
  auto ciphertext = EncryptGcm(key, nonce, associated_data, payload);
  if (!ciphertext) return std::unexpected(ciphertext.error());
  SealedContent sealed;
  sealed.set_key_epoch(epoch);
  sealed.set_nonce(std::string(AsText(nonce)));
  sealed.set_ciphertext(std::move(*ciphertext));
  sealed.set_compression(compression);
  return sealed;
}

base::Result<Nonce> StoredNonce(const SealedContent& sealed) {
  if (sealed.nonce().size() != kNonceSize) {
    return base::Fail(kDamagedContent, "sealed content has no nonce");
  }
  Nonce nonce;
  std::copy(sealed.nonce().begin(), sealed.nonce().end(), nonce.begin());
  return nonce;
}

// Decrypts and, by the compression the content names, inflates.
base::Result<std::string> Decrypt(const ContentKey& key, const Nonce& nonce,
                                  std::string_view associated_data, const SealedContent& sealed) {
  auto plaintext = DecryptGcm(key, nonce, associated_data, sealed.ciphertext());
  if (!plaintext) return std::unexpected(plaintext.error());
  switch (sealed.compression()) {
    case common::v1::SEALED_COMPRESSION_UNSPECIFIED:
      return plaintext;
    case common::v1::SEALED_COMPRESSION_DEFLATE:
      return RawInflate(*plaintext, kMaxInflatedSize);
    default:
      return base::Fail(kDamagedContent, fmt::format("unknown compression {}",
                                                     static_cast<int>(sealed.compression())));
  }
}

base::Result<ContentKey> WrappingKey(std::string_view wrapping_key) {
  if (wrapping_key.size() != ContentKey{}.size()) {
    return base::Fail(fmt::format("a wrapping key is 32 bytes long, not {}", wrapping_key.size()));
  }
  ContentKey key;
  std::copy(wrapping_key.begin(), wrapping_key.end(), key.begin());
  return key;
}

}  // namespace

base::Result<void> SystemRandomBytes(std::span<std::uint8_t> out) {
  if (!base::FillSystemRandom(out)) return base::Fail("the random number generator failed");
  return {};
}

base::Result<SealedContent> SealBytes(const Keyring& keyring, const Scope& scope,
                                      std::string_view serialized, const NonceSource& nonce) {
  auto joined = Join(scope);
  if (!joined) return std::unexpected(joined.error());
  const std::optional<std::uint32_t> epoch = keyring.current_epoch();
  if (!epoch) return base::Fail(kKeyNotHeld, "the keyring holds no content key");
  const ContentKey& content_key = *keyring.Find(*epoch);

  std::string deflated;
  std::string_view payload = serialized;
  SealedCompression compression = common::v1::SEALED_COMPRESSION_UNSPECIFIED;
  if (serialized.size() >= kCompressFrom) {
    auto compressed = RawDeflate(serialized);
    if (!compressed) return std::unexpected(compressed.error());
    if (compressed->size() < serialized.size()) {
      deflated = std::move(*compressed);
      payload = deflated;
      compression = common::v1::SEALED_COMPRESSION_DEFLATE;
    }
  }

  base::Result<Nonce> chosen = Nonce{};
  if (nonce.derived()) {
    auto nonce_key = DeriveKey(content_key, joined->labels + std::string(1, '\0') + "nonce");
    if (!nonce_key) return std::unexpected(nonce_key.error());
    KeyWipe wipe(*nonce_key);
    chosen = DeriveNonce(*nonce_key, joined->associated_data, payload);
  } else {
    chosen = RandomNonce(nonce.random());
  }
  if (!chosen) return std::unexpected(chosen.error());

  auto key = DeriveKey(content_key, joined->labels);
  if (!key) return std::unexpected(key.error());
  KeyWipe wipe(*key);
  return Encrypt(*key, *chosen, joined->associated_data, payload, *epoch, compression);
}

base::Result<std::string> OpenBytes(const Keyring& keyring, const Scope& scope,
                                    const SealedContent& sealed) {
  auto joined = Join(scope);
  if (!joined) return std::unexpected(joined.error());
  auto nonce = StoredNonce(sealed);
  if (!nonce) return std::unexpected(nonce.error());
  const ContentKey* content_key = keyring.Find(sealed.key_epoch());
  if (!content_key) return std::unexpected(KeyNotHeldError(sealed.key_epoch()));
  auto key = DeriveKey(*content_key, joined->labels);
  if (!key) return std::unexpected(key.error());
  KeyWipe wipe(*key);
  return Decrypt(*key, *nonce, joined->associated_data, sealed);
}

base::Result<std::string> SerializeDeterministic(const google::protobuf::MessageLite& message) {
  if (message.ByteSizeLong() > static_cast<std::size_t>(INT_MAX)) {
    return base::Fail(
        fmt::format("encode {}: the message is larger than 2 GiB", message.GetTypeName()));
  }
  std::string out;
  {
    google::protobuf::io::StringOutputStream stream(&out);
    google::protobuf::io::CodedOutputStream coded(&stream);
    coded.SetSerializationDeterministic(true);
    if (!message.SerializeToCodedStream(&coded)) {
      return base::Fail(fmt::format("encode {}: serialization failed", message.GetTypeName()));
    }
  }
  return out;
}

base::Result<SealedContent> Seal(const Keyring& keyring, const Scope& scope,
                                 const google::protobuf::MessageLite& message,
                                 const NonceSource& nonce) {
  auto serialized = SerializeDeterministic(message);
  if (!serialized) return std::unexpected(serialized.error());
  return SealBytes(keyring, scope, *serialized, nonce);
}

base::Result<void> Open(const Keyring& keyring, const Scope& scope, const SealedContent& sealed,
                        google::protobuf::MessageLite* out) {
  auto plaintext = OpenBytes(keyring, scope, sealed);
  if (!plaintext) return std::unexpected(plaintext.error());
  if (!out->ParseFromString(*plaintext)) {
    return base::Fail(kDamagedContent,
                      fmt::format("decode sealed content: not a valid {}", out->GetTypeName()));
  }
  return {};
}

base::Result<SealedContent> SealKeyringEnvelope(std::string_view wrapping_key,
                                                std::string_view envelope_id,
                                                std::string_view keyring_bytes,
                                                const RandomBytes& random) {
  auto associated_data = JoinScopeParts(KeyringEnvelopeDataParts(envelope_id));
  if (!associated_data) return std::unexpected(associated_data.error());
  auto key = WrappingKey(wrapping_key);
  if (!key) return std::unexpected(key.error());
  KeyWipe wipe(*key);
  auto nonce = RandomNonce(random);
  if (!nonce) return std::unexpected(nonce.error());
  return Encrypt(*key, *nonce, *associated_data, keyring_bytes, 0,
                 common::v1::SEALED_COMPRESSION_UNSPECIFIED);
}

base::Result<std::string> OpenKeyringEnvelope(std::string_view wrapping_key,
                                              std::string_view envelope_id,
                                              const SealedContent& sealed) {
  auto associated_data = JoinScopeParts(KeyringEnvelopeDataParts(envelope_id));
  if (!associated_data) return std::unexpected(associated_data.error());
  auto nonce = StoredNonce(sealed);
  if (!nonce) return std::unexpected(nonce.error());
  auto key = WrappingKey(wrapping_key);
  if (!key) return std::unexpected(key.error());
  KeyWipe wipe(*key);
  return Decrypt(*key, *nonce, *associated_data, sealed);
}

}  // namespace rules::sealing

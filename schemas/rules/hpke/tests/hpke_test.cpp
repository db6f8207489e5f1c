#include "schemas/rules/hpke/hpke.h"

#include <google/protobuf/struct.pb.h>
#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "testkit/bytes.h"

namespace rules::hpke {
namespace {

using testkit::FromHex;
using testkit::ToHex;

// The published RFC 9180 test vector for DHKEM(X25519, HKDF-SHA256), HKDF-SHA256,
// ChaCha20-Poly1305 in mode_base (the "exports" list left out), as the CFRG's test-vectors.json
// gives it (file vectors_rfc9180_5f503c5.json).
struct Encryption {
  std::string aad, ciphertext, nonce, plaintext;
};
struct Vector {
  int mode = -1, kem_id = -1, kdf_id = -1, aead_id = -1;
  std::string info, ikm_r, ikm_e, sk_rm, sk_em, pk_rm, pk_em, enc, shared_secret, key, base_nonce,
      exporter_secret;
  std::vector<Encryption> encryptions;
};

const Vector& LoadVector() {
  static const Vector vector = [] {
    std::ifstream in(std::string(HPKE_TEST_DATA) +
                     "/rfc9180_x25519_sha256_chacha20poly1305_base.json");
    const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    google::protobuf::ListValue list;
    if (!google::protobuf::util::JsonStringToMessage(json, &list).ok() || list.values_size() != 1) {
      ADD_FAILURE() << "cannot read the test vector file";
      return Vector{};
    }
    const auto& fields = list.values(0).struct_value().fields();
    auto number = [&](const char* name) {
      return static_cast<int>(fields.at(name).number_value());
    };
    auto bytes = [&](const auto& map, const char* name) {
      return FromHex(map.at(name).string_value());
    };
    Vector v;
    v.mode = number("mode");
    v.kem_id = number("kem_id");
    v.kdf_id = number("kdf_id");
    v.aead_id = number("aead_id");
    v.info = bytes(fields, "info");
    v.ikm_r = bytes(fields, "ikmR");
    v.ikm_e = bytes(fields, "ikmE");
    v.sk_rm = bytes(fields, "skRm");
    v.sk_em = bytes(fields, "skEm");
    v.pk_rm = bytes(fields, "pkRm");
    v.pk_em = bytes(fields, "pkEm");
    v.enc = bytes(fields, "enc");
    v.shared_secret = bytes(fields, "shared_secret");
    v.key = bytes(fields, "key");
    v.base_nonce = bytes(fields, "base_nonce");
    v.exporter_secret = bytes(fields, "exporter_secret");
    for (const auto& item : fields.at("encryptions").list_value().values()) {
      const auto& e = item.struct_value().fields();
      v.encryptions.push_back({bytes(e, "aad"), bytes(e, "ct"), bytes(e, "nonce"), bytes(e, "pt")});
    }
    return v;
  }();
  return vector;
}

TEST(HpkeVector, IsForThisSuiteInBaseMode) {
  const Vector& v = LoadVector();
  EXPECT_EQ(v.mode, 0);
  EXPECT_EQ(v.kem_id, kKemId);
  EXPECT_EQ(v.kdf_id, kKdfId);
  EXPECT_EQ(v.aead_id, kAeadId);
  EXPECT_EQ(v.encryptions.size(), 257u);
}

TEST(HpkeVector, DerivesTheKeyPairs) {
  const Vector& v = LoadVector();
  for (auto [ikm, sk, pk] :
       {std::tuple{v.ikm_e, v.sk_em, v.pk_em}, std::tuple{v.ikm_r, v.sk_rm, v.pk_rm}}) {
    auto pair = DeriveKeyPair(ikm);
    ASSERT_TRUE(pair.has_value()) << pair.error().message();
    EXPECT_EQ(ToHex(pair->public_key), ToHex(pk));
    EXPECT_EQ(ToHex(pair->private_key.Bytes()->view()), ToHex(sk));
    EXPECT_EQ(ToHex(*pair->private_key.PublicKey()), ToHex(pk));
  }
}

TEST(HpkeVector, EncapsulatesAndDecapsulatesTheSharedSecret) {
  const Vector& v = LoadVector();
  auto ephemeral = DeriveKeyPair(v.ikm_e);
  ASSERT_TRUE(ephemeral.has_value());
  auto encapsulation = Encap(v.pk_rm, *ephemeral);
  ASSERT_TRUE(encapsulation.has_value()) << encapsulation.error().message();
  EXPECT_EQ(ToHex(encapsulation->encapsulated_key), ToHex(v.enc));
  EXPECT_EQ(ToHex(encapsulation->shared_secret.view()), ToHex(v.shared_secret));

  auto recipient = PrivateKey::FromBytes(v.sk_rm);
  ASSERT_TRUE(recipient.has_value());
  auto shared_secret = Decap(v.enc, *recipient);
  ASSERT_TRUE(shared_secret.has_value()) << shared_secret.error().message();
  EXPECT_EQ(ToHex(shared_secret->view()), ToHex(v.shared_secret));
}

TEST(HpkeVector, RunsTheKeySchedule) {
  const Vector& v = LoadVector();
  auto context = Context::FromSharedSecret(v.shared_secret, v.info);
  ASSERT_TRUE(context.has_value()) << context.error().message();
  EXPECT_EQ(ToHex(context->key().view()), ToHex(v.key));
  EXPECT_EQ(ToHex(context->base_nonce().view()), ToHex(v.base_nonce));
  EXPECT_EQ(ToHex(context->exporter_secret().view()), ToHex(v.exporter_secret));
}

TEST(HpkeVector, SealsEveryMessageWithItsSequenceNumber) {
  const Vector& v = LoadVector();
  auto ephemeral = DeriveKeyPair(v.ikm_e);
  ASSERT_TRUE(ephemeral.has_value());
  auto sender = SetupBaseS(v.pk_rm, v.info, *ephemeral);
  ASSERT_TRUE(sender.has_value()) << sender.error().message();
  EXPECT_EQ(ToHex(sender->encapsulated_key), ToHex(v.enc));
  for (std::size_t i = 0; i < v.encryptions.size(); ++i) {
    const Encryption& e = v.encryptions[i];
    auto sealed = sender->context.Seal(e.aad, e.plaintext);
    ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
    ASSERT_EQ(ToHex(*sealed), ToHex(e.ciphertext)) << "message " << i;
  }
  EXPECT_EQ(sender->context.sequence(), v.encryptions.size());
}

TEST(HpkeVector, OpensEveryMessageInOrderOnly) {
  const Vector& v = LoadVector();
  auto recipient = PrivateKey::FromBytes(v.sk_rm);
  ASSERT_TRUE(recipient.has_value());
  auto context = SetupBaseR(v.enc, *recipient, v.info);
  ASSERT_TRUE(context.has_value()) << context.error().message();

  // The second message does not open in the first one's place, and the failure does not use up
  // a sequence number.
  auto early = context->Open(v.encryptions[1].aad, v.encryptions[1].ciphertext);
  ASSERT_FALSE(early.has_value());
  EXPECT_EQ(early.error().message(), "message authentication failed");
  EXPECT_EQ(context->sequence(), 0u);

  for (std::size_t i = 0; i < v.encryptions.size(); ++i) {
    const Encryption& e = v.encryptions[i];
    auto opened = context->Open(e.aad, e.ciphertext);
    ASSERT_TRUE(opened.has_value()) << "message " << i << ": " << opened.error().message();
    ASSERT_EQ(*opened, e.plaintext) << "message " << i;
  }
  // A replayed message does not open again.
  EXPECT_FALSE(context->Open(v.encryptions[0].aad, v.encryptions[0].ciphertext).has_value());
}

TEST(Hpke, FreshKeysRoundTripEmptyAndLongMessages) {
  auto recipient = GenerateKeyPair();
  ASSERT_TRUE(recipient.has_value());
  EXPECT_EQ(recipient->public_key.size(), kPublicKeySize);
  EXPECT_EQ(*recipient->private_key.PublicKey(), recipient->public_key);
  EXPECT_NE(GenerateKeyPair()->public_key, recipient->public_key);

  auto sender = SetupBaseS(recipient->public_key, "info");
  ASSERT_TRUE(sender.has_value());
  auto context = SetupBaseR(sender->encapsulated_key, recipient->private_key, "info");
  ASSERT_TRUE(context.has_value());
  for (const std::string& plaintext : {std::string(), std::string(100000, 'x')}) {
    auto sealed = sender->context.Seal("", plaintext);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(sealed->size(), plaintext.size() + kTagSize);
    auto opened = context->Open("", *sealed);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_EQ(*opened, plaintext);
  }

  // Another info gives another key.
  auto other = SetupBaseR(sender->encapsulated_key, recipient->private_key, "other info");
  ASSERT_TRUE(other.has_value());
  EXPECT_NE(other->key().view(), context->key().view());
}

TEST(Hpke, RefusesSmallOrderAndMisSizedKeys) {
  auto recipient = GenerateKeyPair();
  ASSERT_TRUE(recipient.has_value());
  auto ephemeral = GenerateKeyPair();
  ASSERT_TRUE(ephemeral.has_value());

  // u = 0 and u = 1 are points of small order: X25519 with them gives the all-zero value.
  std::string zero(32, '\0');
  std::string one = zero;
  one[0] = 1;
  for (const std::string& small : {zero, one}) {
    auto encapsulation = Encap(small, *ephemeral);
    ASSERT_FALSE(encapsulation.has_value());
    EXPECT_EQ(encapsulation.error().message(), "X25519 key agreement failed");
    auto decapsulated = Decap(small, recipient->private_key);
    ASSERT_FALSE(decapsulated.has_value());
    EXPECT_EQ(decapsulated.error().message(), "X25519 key agreement failed");
  }

  EXPECT_EQ(Encap(std::string(31, 'k'), *ephemeral).error().message(),
            "recipient public key has 31 bytes, want 32");
  EXPECT_EQ(Decap(std::string(33, 'k'), recipient->private_key).error().message(),
            "encapsulated key has 33 bytes, want 32");
  EXPECT_EQ(Decap("", recipient->private_key).error().message(),
            "encapsulated key has 0 bytes, want 32");
  EXPECT_EQ(PrivateKey::FromBytes(std::string(31, 'k')).error().message(),
            "private key has 31 bytes, want 32");
  EXPECT_EQ(DeriveKeyPair(std::string(31, 'k')).error().message(),
            "key material has 31 bytes, want at least 32");
}

TEST(Hpke, ShortCiphertextFailsToOpen) {
  auto recipient = GenerateKeyPair();
  ASSERT_TRUE(recipient.has_value());
  auto sender = SetupBaseS(recipient->public_key, "info");
  ASSERT_TRUE(sender.has_value());
  auto context = SetupBaseR(sender->encapsulated_key, recipient->private_key, "info");
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(context->Open("", std::string(15, 'c')).error().message(),
            "ciphertext is shorter than its tag");
  EXPECT_EQ(context->Open("", std::string(16, 'c')).error().message(),
            "message authentication failed");
}

}  // namespace
}  // namespace rules::hpke

#include "schemas/rules/sealing/sealed_content.h"

#include <gtest/gtest.h>

#include <string>

#include "histories/v1/histories_types.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "schemas/rules/sealing/cipher.h"
#include "schemas/rules/sealing/deflate.h"
#include "schemas/rules/sealing/errors.h"
#include "schemas/rules/sealing/scope.h"
#include "schemas/rules/sealing/tests/test_keys.h"

namespace rules::sealing {
namespace {

using common::v1::SealedContent;
using testing::FixedRandom;
using testing::TestKey;
using testing::TestKeyring;

// Bytes that DEFLATE cannot shrink.
std::string Incompressible(std::size_t size) {
  std::string out(size, '\0');
  std::uint32_t state = 12345;
  for (char& c : out) {
    state = state * 1103515245 + 12345;
    c = static_cast<char>(state >> 24);
  }
  return out;
}

pubsub::v1::SessionHistoryItem ErrorItem(const std::string& id) {
  pubsub::v1::SessionHistoryItem item;
  item.set_id(id);
  item.mutable_event_time()->set_seconds(1730000000);
  auto* error = item.mutable_session_error();
  error->set_history_id("H1");
  error->mutable_error_intent()->set_error_message("model quota exhausted");
  return item;
}

TEST(SealedContentTest, SealsWithCurrentEpochAndOpens) {
  const Keyring keyring = TestKeyring({1, 2});
  const auto item = ErrorItem("I1");
  auto sealed = Seal(keyring, HistoryItemScope("H1", "I1"), item, NonceSource::Derived());
  ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
  EXPECT_EQ(sealed->key_epoch(), 2u);
  EXPECT_EQ(sealed->nonce().size(), 12u);
  EXPECT_EQ(sealed->ciphertext().size(), item.ByteSizeLong() + 16);
  EXPECT_EQ(sealed->compression(), common::v1::SEALED_COMPRESSION_UNSPECIFIED);

  auto opened =
      Open<pubsub::v1::SessionHistoryItem>(keyring, HistoryItemScope("H1", "I1"), *sealed);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(opened->SerializeAsString(), item.SerializeAsString());

  // A keyring that only holds the older epoch cannot open it.
  auto older =
      Open<pubsub::v1::SessionHistoryItem>(TestKeyring({1}), HistoryItemScope("H1", "I1"), *sealed);
  ASSERT_FALSE(older.has_value());
  EXPECT_TRUE(older.error().Is(kKeyNotHeld));
}

TEST(SealedContentTest, DerivedNonceIsDeterministicRandomNonceIsInjected) {
  const Keyring keyring = TestKeyring();
  const auto item = ErrorItem("I1");
  auto first = Seal(keyring, HistoryItemScope("H1", "I1"), item, NonceSource::Derived());
  auto second = Seal(keyring, HistoryItemScope("H1", "I1"), item, NonceSource::Derived());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->SerializeAsString(), second->SerializeAsString());
  // Another item id gives another nonce.
  auto other = Seal(keyring, HistoryItemScope("H1", "I2"), item, NonceSource::Derived());
  ASSERT_TRUE(other);
  EXPECT_NE(other->nonce(), first->nonce());

  auto random = Seal(keyring, LiveIntentScope("U", "E"), item, FixedRandom("0123456789ab"));
  ASSERT_TRUE(random);
  EXPECT_EQ(random->nonce(), "0123456789ab");

  const NonceSource broken = NonceSource::Random(
      [](std::span<std::uint8_t>) -> base::Result<void> { return base::Fail("no entropy"); });
  auto failed = Seal(keyring, LiveIntentScope("U", "E"), item, broken);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "generate nonce: no entropy");
}

TEST(SealedContentTest, CompressesFrom1024BytesOnlyWhenShorter) {
  const Keyring keyring = TestKeyring();
  const Scope scope = HistorySummaryScope("H1");
  struct Case {
    const char* name;
    std::string serialized;
    common::v1::SealedCompression expected;
  } cases[] = {
      {"1023 compressible bytes", std::string(1023, 'a'),
       common::v1::SEALED_COMPRESSION_UNSPECIFIED},
      {"1024 compressible bytes", std::string(1024, 'a'), common::v1::SEALED_COMPRESSION_DEFLATE},
      {"1024 incompressible bytes", Incompressible(1024),
       common::v1::SEALED_COMPRESSION_UNSPECIFIED},
      {"empty", "", common::v1::SEALED_COMPRESSION_UNSPECIFIED},
  };
  for (const Case& c : cases) {
    auto sealed = SealBytes(keyring, scope, c.serialized, NonceSource::Derived());
    ASSERT_TRUE(sealed.has_value()) << c.name;
    EXPECT_EQ(sealed->compression(), c.expected) << c.name;
    auto opened = OpenBytes(keyring, scope, *sealed);
    ASSERT_TRUE(opened.has_value()) << c.name << ": " << opened.error().message();
    EXPECT_EQ(*opened, c.serialized) << c.name;
  }
}

// Encrypts `payload` as the scope's content would be, with any compression value.
SealedContent Encrypted(const Scope& scope, std::string_view payload, int compression,
                        std::uint32_t epoch = 2) {
  ContentKey content_key;
  const std::string key_bytes = TestKey(epoch);
  std::copy(key_bytes.begin(), key_bytes.end(), content_key.begin());
  const ContentKey key = *DeriveKey(content_key, *JoinScopeParts(scope.label_parts));
  const Nonce nonce{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  SealedContent sealed;
  sealed.set_key_epoch(epoch);
  sealed.set_nonce(std::string(nonce.begin(), nonce.end()));
  sealed.set_ciphertext(*EncryptGcm(key, nonce, *JoinScopeParts(scope.data_parts), payload));
  sealed.set_compression(static_cast<common::v1::SealedCompression>(compression));
  return sealed;
}

TEST(SealedContentTest, InflationStopsAtTheCap) {
  const Keyring keyring = TestKeyring();
  const Scope scope = HistorySummaryScope("H1");

  const std::string at_cap = *RawDeflate(std::string(kMaxInflatedSize, '\0'));
  auto opened = OpenBytes(keyring, scope, Encrypted(scope, at_cap, 1));
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(opened->size(), kMaxInflatedSize);

  const std::string over_cap = *RawDeflate(std::string(kMaxInflatedSize + 1, '\0'));
  auto over = OpenBytes(keyring, scope, Encrypted(scope, over_cap, 1));
  ASSERT_FALSE(over.has_value());
  EXPECT_TRUE(over.error().Is(kContentTooLarge));
  EXPECT_EQ(over.error().message(), "content is too large");

  // The cap holds while inflating: a small cap stops a large stream at once.
  auto small = RawInflate(over_cap, 1000);
  ASSERT_FALSE(small.has_value());
  EXPECT_TRUE(small.error().Is(kContentTooLarge));
  EXPECT_EQ(RawInflate(*RawDeflate(std::string(1000, 'x')), 1000).value(), std::string(1000, 'x'));
}

TEST(SealedContentTest, ErrorsAfterDecryption) {
  const Keyring keyring = TestKeyring();
  const Scope scope = HistorySummaryScope("H1");
  histories::v1::HistoryItem summary;
  summary.set_short_summary("Plan the migration");
  const std::string deflated = *RawDeflate(summary.SerializeAsString());

  struct Case {
    const char* name;
    SealedContent sealed;
    const char* error;
  } cases[] = {
      {"compression 2", Encrypted(scope, summary.SerializeAsString(), 2), "unknown compression 2"},
      {"damaged deflate", Encrypted(scope, "\xff\xff\xff\xff", 1),
       "decompress sealed content: invalid block type"},
      {"truncated deflate", Encrypted(scope, deflated.substr(0, deflated.size() / 2), 1),
       "decompress sealed content: unexpected EOF"},
      {"deflated but marked plain", Encrypted(scope, std::string(1, '\x0a') + "\xff", 0),
       "decode sealed content: not a valid histories.v1.HistoryItem"},
  };
  for (const Case& c : cases) {
    auto opened = Open<histories::v1::HistoryItem>(keyring, scope, c.sealed);
    ASSERT_FALSE(opened.has_value()) << c.name;
    EXPECT_EQ(opened.error().message(), c.error) << c.name;
    EXPECT_TRUE(opened.error().Is(kDamagedContent)) << c.name;
  }
  // Bytes after the end of the stream are ignored.
  auto trailing =
      Open<histories::v1::HistoryItem>(keyring, scope, Encrypted(scope, deflated + "junk", 1));
  ASSERT_TRUE(trailing.has_value()) << trailing.error().message();
  EXPECT_EQ(trailing->short_summary(), "Plan the migration");
}

TEST(SealedContentTest, AnyTamperedByteFailsAsDamaged) {
  const Keyring keyring = TestKeyring({1, 2});
  const Scope scope = CodingEventScope("H1", "T1", "E1", 7, 3);
  for (const std::size_t size : {40u, 3000u}) {  // plain and deflated
    const std::string payload(size, 'p');
    const SealedContent sealed = *SealBytes(keyring, scope, payload, NonceSource::Derived());
    ASSERT_EQ(sealed.compression() != common::v1::SEALED_COMPRESSION_UNSPECIFIED, size > 1024);
    ASSERT_TRUE(OpenBytes(keyring, scope, sealed).has_value());

    const auto expect_damaged = [&](const SealedContent& tampered, const Scope& as,
                                    const std::string& what) {
      auto opened = OpenBytes(keyring, as, tampered);
      ASSERT_FALSE(opened.has_value()) << what;
      EXPECT_TRUE(opened.error().Is(kDamagedContent)) << what << ": " << opened.error().message();
    };
    for (std::size_t i = 0; i < sealed.nonce().size(); ++i) {
      SealedContent tampered = sealed;
      (*tampered.mutable_nonce())[i] ^= 0x01;
      expect_damaged(tampered, scope, "nonce byte " + std::to_string(i));
    }
    for (std::size_t i = 0; i < sealed.ciphertext().size(); ++i) {
      SealedContent tampered = sealed;
      (*tampered.mutable_ciphertext())[i] ^= 0x80;
      expect_damaged(tampered, scope, "ciphertext byte " + std::to_string(i));
    }
    SealedContent other_epoch = sealed;
    other_epoch.set_key_epoch(1);
    expect_damaged(other_epoch, scope, "epoch");
    SealedContent short_ciphertext = sealed;
    short_ciphertext.set_ciphertext(sealed.ciphertext().substr(0, 15));
    expect_damaged(short_ciphertext, scope, "ciphertext shorter than the tag");

    const Scope other_scopes[] = {
        CodingEventScope("H2", "T1", "E1", 7, 3),
        CodingEventScope("H1", "T2", "E1", 7, 3),
        CodingEventScope("H1", "T1", "E2", 7, 3),
        CodingEventScope("H1", "T1", "E1", 8, 3),
        CodingEventScope("H1", "T1", "E1", 7, 4),
        CodingToolDetailsScope("H1", "T1", "E1", 7, 3),
        HistoryItemScope("H1", "E1"),
    };
    for (const Scope& other : other_scopes) {
      expect_damaged(sealed, other, "scope " + other.data_parts[0] + " " + other.label_parts[1]);
    }
  }
}

TEST(SealedContentTest, MissingEpochNonceAndScopeErrors) {
  const Keyring keyring = TestKeyring({1, 2});
  const Scope scope = HistoryItemScope("H1", "I1");
  const SealedContent sealed = *Seal(keyring, scope, ErrorItem("I1"), NonceSource::Derived());

  for (const std::uint32_t epoch : {0u, 3u}) {
    SealedContent missing = sealed;
    missing.set_key_epoch(epoch);
    auto opened = OpenBytes(keyring, scope, missing);
    ASSERT_FALSE(opened.has_value());
    EXPECT_TRUE(opened.error().Is(kKeyNotHeld));
    EXPECT_FALSE(opened.error().Is(kDamagedContent));
    EXPECT_EQ(
        opened.error().message(),
        "content was sealed with a key this keyring does not hold: epoch " + std::to_string(epoch));
  }

  // The nonce is checked before anything else of the content, even a missing key.
  for (const std::size_t length : {0u, 11u, 13u}) {
    SealedContent bad = sealed;
    bad.set_nonce(std::string(length, 'n'));
    bad.set_key_epoch(9);
    auto opened = OpenBytes(keyring, scope, bad);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().message(), "sealed content has no nonce");
    EXPECT_TRUE(opened.error().Is(kDamagedContent));
  }

  struct ScopeCase {
    Scope scope;
    const char* error;
  } scopes[] = {
      {HistoryItemScope("H1", ""), R"(invalid scope part "")"},
      {HistoryItemScope("", "I1"), R"(invalid scope part "")"},
      {LiveIntentScope(std::string("a\0b", 3), "E1"), R"(invalid scope part "a\x00b")"},
      {Scope{{}, {"item"}}, R"(invalid scope part "")"},
  };
  for (const ScopeCase& c : scopes) {
    auto opened = OpenBytes(keyring, c.scope, sealed);
    ASSERT_FALSE(opened.has_value());
    EXPECT_TRUE(opened.error().Is(kInvalidScope));
    EXPECT_EQ(opened.error().message(), c.error);
    auto sealing = SealBytes(keyring, c.scope, "x", NonceSource::Derived());
    ASSERT_FALSE(sealing.has_value());
    EXPECT_EQ(sealing.error().message(), c.error);
  }

  auto empty = SealBytes(Keyring(), scope, "x", NonceSource::Derived());
  ASSERT_FALSE(empty.has_value());
  EXPECT_TRUE(empty.error().Is(kKeyNotHeld));
}

TEST(SealedContentTest, LongIdsStillSeal) {
  const Keyring keyring = TestKeyring();
  const Scope scope = HistoryItemScope(std::string(100000, 'h'), std::string(100000, 'i'));
  auto sealed = SealBytes(keyring, scope, "payload", NonceSource::Derived());
  ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
  EXPECT_EQ(OpenBytes(keyring, scope, *sealed).value(), "payload");
}

TEST(KeyringTest, RejectsUnusableKeys) {
  Keyring keyring;
  EXPECT_EQ(keyring.Add(0, TestKey(0)).error().message(), "epoch 0 does not name a content key");
  EXPECT_EQ(keyring.Add(1, "short").error().message(), "a content key is 32 bytes long, not 5");
  ASSERT_TRUE(keyring.Add(3, TestKey(3)).has_value());
  EXPECT_TRUE(keyring.Add(3, TestKey(3)).has_value());
  EXPECT_EQ(keyring.Add(3, TestKey(4)).error().message(),
            "epoch 3 already holds a different content key");
  ASSERT_TRUE(keyring.Add(1, TestKey(1)).has_value());
  EXPECT_EQ(keyring.current_epoch(), 3u);
  EXPECT_EQ(keyring.Find(2), nullptr);
  EXPECT_EQ(Keyring().current_epoch(), std::nullopt);
}

TEST(KeyringEnvelopeTest, SealsUnderWrappingKeyWithEpochZero) {
  const std::string wrapping_key(32, 'w');
  auto sealed = SealKeyringEnvelope(wrapping_key, "env-1", "keyring bytes",
                                    testing::FixedRandomBytes("abcdefghijkl"));
  ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
  EXPECT_EQ(sealed->key_epoch(), 0u);
  EXPECT_EQ(sealed->nonce(), "abcdefghijkl");
  EXPECT_EQ(OpenKeyringEnvelope(wrapping_key, "env-1", *sealed).value(), "keyring bytes");

  auto other_id = OpenKeyringEnvelope(wrapping_key, "env-2", *sealed);
  ASSERT_FALSE(other_id.has_value());
  EXPECT_TRUE(other_id.error().Is(kDamagedContent));
  auto other_key = OpenKeyringEnvelope(std::string(32, 'x'), "env-1", *sealed);
  ASSERT_FALSE(other_key.has_value());
  EXPECT_TRUE(other_key.error().Is(kDamagedContent));
  EXPECT_FALSE(OpenKeyringEnvelope("short", "env-1", *sealed).has_value());
}

}  // namespace
}  // namespace rules::sealing

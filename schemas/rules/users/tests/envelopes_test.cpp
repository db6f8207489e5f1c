#include "schemas/rules/users/envelopes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "schemas/rules/users/tests/sealed_fixture.h"

namespace rules::users {
namespace {

using testing::SealedKeyring;
using ::users::v1::ContentEncryption;
using ::users::v1::ContentKeyEnvelope;

TEST(Envelopes, NewEnvelopesCarryTheirLabelAndNoServerFields) {
  auto recovery = NewRecoveryCodeEnvelope(SealedKeyring(), std::string(16, 's'));
  ASSERT_TRUE(recovery) << recovery.error().message();
  EXPECT_EQ(recovery->label(), "Recovery code");
  EXPECT_TRUE(recovery->id().empty());
  EXPECT_FALSE(recovery->has_created_at());
  EXPECT_EQ(recovery->unlock_case(), ContentKeyEnvelope::kRecoveryCode);

  auto passkey =
      NewPasskeyEnvelope(SealedKeyring(), "direri.example", "cred-1", std::string(32, 'p'));
  ASSERT_TRUE(passkey) << passkey.error().message();
  EXPECT_EQ(passkey->label(), "Passkey");
  EXPECT_EQ(passkey->passkey().relying_party_id(), "direri.example");
  EXPECT_EQ(passkey->unlock_case(), ContentKeyEnvelope::kPasskey);
}

TEST(Envelopes, RefusesNewEnvelopesThatCouldNotBeOpened) {
  const auto valid_recovery = *NewRecoveryCodeEnvelope(SealedKeyring(), std::string(16, 's'));
  const auto valid_passkey =
      *NewPasskeyEnvelope(SealedKeyring(), "direri.example", "cred", std::string(32, 'p'));
  struct Case {
    const char* name;
    ContentKeyEnvelope base;
    std::function<void(ContentKeyEnvelope&)> change;
  };
  const Case cases[] = {
      {"id given", valid_recovery, [](auto& e) { e.set_id("env-1"); }},
      {"creation time given", valid_recovery, [](auto& e) { e.mutable_created_at(); }},
      {"no unlock", valid_recovery, [](auto& e) { e.clear_recovery_code(); }},
      {"15-byte salt", valid_recovery,
       [](auto& e) { e.mutable_recovery_code()->set_salt(std::string(15, 's')); }},
      {"passkey label on recovery", valid_recovery, [](auto& e) { e.set_label("Passkey"); }},
      {"no keyring", valid_recovery, [](auto& e) { e.clear_keyring(); }},
      {"keyring under an epoch", valid_recovery,
       [](auto& e) { e.mutable_keyring()->set_key_epoch(1); }},
      {"11-byte nonce", valid_recovery,
       [](auto& e) { e.mutable_keyring()->set_nonce(std::string(11, 'n')); }},
      {"ciphertext shorter than the tag", valid_recovery,
       [](auto& e) { e.mutable_keyring()->set_ciphertext(std::string(15, 'c')); }},
      {"compressed keyring", valid_recovery,
       [](auto& e) {
         e.mutable_keyring()->set_compression(common::v1::SEALED_COMPRESSION_DEFLATE);
       }},
      {"no relying party", valid_passkey,
       [](auto& e) { e.mutable_passkey()->clear_relying_party_id(); }},
      {"no credential", valid_passkey, [](auto& e) { e.mutable_passkey()->clear_credential_id(); }},
      {"16-byte PRF salt", valid_passkey,
       [](auto& e) { e.mutable_passkey()->set_prf_salt(std::string(16, 'p')); }},
      {"recovery label on passkey", valid_passkey, [](auto& e) { e.set_label("Recovery code"); }},
  };
  ASSERT_TRUE(ValidateNewEnvelope(valid_recovery));
  ASSERT_TRUE(ValidateNewEnvelope(valid_passkey));
  for (const Case& c : cases) {
    ContentKeyEnvelope envelope = c.base;
    c.change(envelope);
    auto valid = ValidateNewEnvelope(envelope);
    ASSERT_FALSE(valid) << c.name;
    EXPECT_TRUE(valid.error().Is(kInvalidEnvelope)) << c.name;
  }
  // A ciphertext of exactly the tag is a sealed empty message, and valid in shape.
  ContentKeyEnvelope tag_only = valid_recovery;
  tag_only.mutable_keyring()->set_ciphertext(std::string(16, 'c'));
  EXPECT_TRUE(ValidateNewEnvelope(tag_only));
}

TEST(Envelopes, TriesOnlyUsableEnvelopesOfTheKindHeldInRecordOrder) {
  ContentEncryption state;
  auto add = [&](const char* id) {
    ContentKeyEnvelope* e = state.add_envelopes();
    e->set_id(id);
    *e->mutable_keyring() = testing::SealedKeyring();
    return e;
  };
  add("r1")->mutable_recovery_code()->set_salt("salt");
  auto* p1 = add("p1")->mutable_passkey();
  p1->set_credential_id("c");
  p1->set_prf_salt("s");
  add("none");                                // no way of unlocking
  add("r-no-salt")->mutable_recovery_code();  // nothing to derive the key from
  add("p-no-cred")->mutable_passkey()->set_prf_salt("s");
  auto* r2 = state.add_envelopes();  // no sealed keyring
  r2->set_id("r-no-keyring");
  r2->mutable_recovery_code()->set_salt("salt");
  add("r3")->mutable_recovery_code()->set_salt("other");

  auto ids = [](const std::vector<const ContentKeyEnvelope*>& envelopes) {
    std::vector<std::string> out;
    for (const auto* e : envelopes) out.push_back(e->id());
    return out;
  };
  EXPECT_EQ(ids(EnvelopesToTry(state, UnlockKind::kRecoveryCode)),
            (std::vector<std::string>{"r1", "r3"}));
  EXPECT_EQ(ids(EnvelopesToTry(state, UnlockKind::kPasskey)), (std::vector<std::string>{"p1"}));
  EXPECT_TRUE(EnvelopesToTry(ContentEncryption(), UnlockKind::kPasskey).empty());
}

}  // namespace
}  // namespace rules::users

#include "schemas/rules/users/content_encryption.h"

#include <gtest/gtest.h>

#include <string>

#include "schemas/rules/users/envelopes.h"
#include "schemas/rules/users/tests/sealed_fixture.h"

namespace rules::users {
namespace {

using ::users::v1::ContentEncryption;
using ::users::v1::GetContentEncryptionResponse;

TEST(ContentEncryption, FirstSetUpSendsRecoveryCodeThenPasskeyAtEpochOne) {
  const auto recovery = *NewRecoveryCodeEnvelope(testing::SealedKeyring(), std::string(16, 's'));
  const auto passkey =
      *NewPasskeyEnvelope(testing::SealedKeyring(), "direri.example", "cred", std::string(32, 'p'));

  auto both = FirstSetupRequest(recovery, &passkey);
  ASSERT_TRUE(both) << both.error().message();
  ASSERT_EQ(both->envelopes_size(), 2);
  EXPECT_EQ(both->envelopes(0).label(), "Recovery code");
  EXPECT_EQ(both->envelopes(1).label(), "Passkey");
  EXPECT_EQ(both->key_epoch(), 1u);

  // The passkey could not be registered: the recovery-code envelope alone.
  auto alone = FirstSetupRequest(recovery, nullptr);
  ASSERT_TRUE(alone);
  ASSERT_EQ(alone->envelopes_size(), 1);
  EXPECT_EQ(alone->key_epoch(), 1u);

  EXPECT_FALSE(FirstSetupRequest(passkey, nullptr));
  EXPECT_FALSE(FirstSetupRequest(recovery, &recovery));
  auto with_id = recovery;
  with_id.set_id("given");
  EXPECT_FALSE(FirstSetupRequest(with_id, nullptr));
}

TEST(ContentEncryption, TurningBackOnSendsAnEmptyRequest) {
  const auto request = TurnBackOnRequest();
  EXPECT_EQ(request.envelopes_size(), 0);
  EXPECT_EQ(request.key_epoch(), 0u);
  EXPECT_EQ(request.ByteSizeLong(), 0u);
}

TEST(ContentEncryption, OnlyAnEnabledAccountLocksAMacWithoutTheKeyring) {
  ContentEncryption on;
  on.set_enabled(true);
  const ContentEncryption off;
  EXPECT_TRUE(IsMacLocked(&on, /*holds_keyring=*/false));
  EXPECT_FALSE(IsMacLocked(&on, /*holds_keyring=*/true));
  EXPECT_FALSE(IsMacLocked(&off, /*holds_keyring=*/false));
  EXPECT_FALSE(IsMacLocked(nullptr, /*holds_keyring=*/false));
}

TEST(ContentEncryption, SealsExactlyWhenTheAnswerSaysEnabled) {
  GetContentEncryptionResponse enabled;
  enabled.mutable_content_encryption()->set_enabled(true);
  GetContentEncryptionResponse disabled;
  disabled.mutable_content_encryption()->set_key_epoch(3);
  const GetContentEncryptionResponse empty;
  using grpc::StatusCode;
  EXPECT_EQ(SealsNewSessions(StatusCode::OK, enabled), SealingDecision::kSeal);
  EXPECT_EQ(SealsNewSessions(StatusCode::OK, disabled), SealingDecision::kDoNotSeal);
  EXPECT_EQ(SealsNewSessions(StatusCode::OK, empty), SealingDecision::kDoNotSeal);
  // A server without content encryption: nothing is sealed.
  EXPECT_EQ(SealsNewSessions(StatusCode::UNIMPLEMENTED, empty), SealingDecision::kDoNotSeal);
  EXPECT_EQ(SealsNewSessions(StatusCode::UNAVAILABLE, enabled), SealingDecision::kCallFailed);
  EXPECT_EQ(SealsNewSessions(StatusCode::NOT_FOUND, empty), SealingDecision::kCallFailed);
}

}  // namespace
}  // namespace rules::users

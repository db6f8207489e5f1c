#include "schemas/rules/sealing/history_sealing.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include "schemas/rules/sealing/context_message_sealing.h"
#include "schemas/rules/sealing/errors.h"
#include "schemas/rules/sealing/tests/test_keys.h"

namespace rules::sealing {
namespace {

using google::protobuf::util::MessageDifferencer;
using pubsub::v1::SessionHistoryItem;
using testing::TestKeyring;

SessionHistoryItem ConversationItem() {
  SessionHistoryItem item;
  item.set_id("I1");
  item.mutable_event_time()->set_seconds(1730000000);
  auto* conversation = item.mutable_llm_conversation();
  conversation->set_history_id("H1");
  auto* recorded = conversation->mutable_llm_conversation_intent()->mutable_llm_conversation();
  recorded->set_id("C1");
  auto* parts = recorded->mutable_prompt()->mutable_multimodal_content();
  parts->add_parts()->mutable_attachment()->set_media_id("M1");
  parts->add_parts()->mutable_attachment()->set_media_id("M2");
  parts->add_parts()->mutable_attachment()->set_media_id("M1");
  conversation->mutable_streaming_intent()->set_conversation_id("C2");
  return item;
}

TEST(HistoryItemSealingTest, KeepsOnlyIdTimeSealedAndRefsAndOpensToTheSameItem) {
  const Keyring keyring = TestKeyring();
  const SessionHistoryItem item = ConversationItem();
  auto sealed = SealHistoryItem(item, "H1", keyring, NonceSource::Derived());
  ASSERT_TRUE(sealed.has_value()) << sealed.error().message();

  SessionHistoryItem expected_shape;
  expected_shape.set_id("I1");
  *expected_shape.mutable_event_time() = item.event_time();
  *expected_shape.mutable_sealed() = sealed->sealed();
  expected_shape.mutable_sealed_refs()->add_sealed_media_ids("M1");
  expected_shape.mutable_sealed_refs()->add_sealed_media_ids("M2");
  expected_shape.mutable_sealed_refs()->add_conversation_ids("C1");
  expected_shape.mutable_sealed_refs()->add_conversation_ids("C2");
  EXPECT_TRUE(MessageDifferencer::Equals(*sealed, expected_shape)) << sealed->DebugString();

  // Sealing again gives byte-identical content.
  auto again = SealHistoryItem(item, "H1", keyring, NonceSource::Derived());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->SerializeAsString(), sealed->SerializeAsString());
  // An item that is already sealed stays as it is.
  EXPECT_EQ(SealHistoryItem(*sealed, "H1", keyring, NonceSource::Derived())->SerializeAsString(),
            sealed->SerializeAsString());

  auto opened = OpenHistoryItem(*sealed, "H1", keyring);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_TRUE(MessageDifferencer::Equals(*opened, item));
  // A clear item is used unchanged.
  EXPECT_TRUE(MessageDifferencer::Equals(OpenHistoryItem(item, "H1", keyring).value(), item));
}

TEST(HistoryItemSealingTest, ItemWithoutMediaOrConversationsHasNoRefs) {
  SessionHistoryItem item;
  item.set_id("I2");
  item.mutable_step_start()->set_step_id("S1");
  auto sealed = SealHistoryItem(item, "H1", TestKeyring(), NonceSource::Derived());
  ASSERT_TRUE(sealed.has_value());
  EXPECT_FALSE(sealed->has_sealed_refs());
  EXPECT_EQ(sealed->type_case(), SessionHistoryItem::TYPE_NOT_SET);
}

TEST(HistoryItemSealingTest, Errors) {
  const Keyring keyring = TestKeyring();
  SessionHistoryItem no_id = ConversationItem();
  no_id.clear_id();
  auto failed = SealHistoryItem(no_id, "H1", keyring, NonceSource::Derived());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), R"(invalid scope part "")");

  const SessionHistoryItem sealed =
      *SealHistoryItem(ConversationItem(), "H1", keyring, NonceSource::Derived());
  // Opened under another history, or moved to another item id.
  SessionHistoryItem moved = sealed;
  moved.set_id("I9");
  for (const auto& [candidate, history] : {std::pair{sealed, "H2"}, std::pair{moved, "H1"}}) {
    auto opened = OpenHistoryItem(candidate, history, keyring);
    ASSERT_FALSE(opened.has_value());
    EXPECT_TRUE(opened.error().Is(kDamagedContent));
    EXPECT_EQ(opened.error().message(), "open history item " + candidate.id() +
                                            ": open sealed content: message authentication failed");
  }
  SessionHistoryItem epoch_zero = sealed;
  epoch_zero.mutable_sealed()->set_key_epoch(0);
  auto missing = OpenHistoryItem(epoch_zero, "H1", keyring);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().Is(kKeyNotHeld));
  EXPECT_EQ(missing.error().message(),
            "open history item I1: content was sealed with a key this keyring does not hold: "
            "epoch 0");
}

TEST(HistorySummarySealingTest, SealsTheTrimmedTextAndNothingForBlanks) {
  const Keyring keyring = TestKeyring();
  for (const char* blank : {"", "  \n\t", "\u00a0\u3000 "}) {
    auto sealed = SealHistorySummary("H1", blank, keyring, NonceSource::Derived());
    ASSERT_TRUE(sealed.has_value());
    EXPECT_FALSE(sealed->has_value()) << blank;
  }
  const struct {
    const char* text;
    const char* opened;
  } cases[] = {
      {"Plan the migration", "Plan the migration"},
      {"  Padded title \n", "Padded title"},
      {"\t\u3000Wide  inner  spaces\u00a0", "Wide  inner  spaces"},
  };
  for (const auto& c : cases) {
    auto sealed = SealHistorySummary("H1", c.text, keyring, NonceSource::Derived());
    ASSERT_TRUE(sealed.has_value() && sealed->has_value()) << c.text;
    EXPECT_EQ(OpenHistorySummary("H1", **sealed, keyring).value(), c.opened);
    // The padding does not change the seal: it is the trimmed text's.
    EXPECT_EQ((*sealed)->SerializeAsString(),
              SealHistorySummary("H1", c.opened, keyring, NonceSource::Derived())
                  ->value()
                  .SerializeAsString());
    EXPECT_TRUE(OpenHistorySummary("H2", **sealed, keyring).error().Is(kDamagedContent));
  }
}

TEST(CodingLabelsSealingTest, SealsTitleAndNameOnly) {
  const Keyring keyring = TestKeyring();
  common::v1::CodingSessionMetadata metadata;
  metadata.set_thread_id("T1");
  metadata.set_title("Fix the flaky login test");
  metadata.set_name("login-fix");
  metadata.mutable_identity();

  auto sealed = SealCodingLabels(metadata, "H1", keyring, NonceSource::Derived());
  ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
  EXPECT_EQ(sealed->title(), "");
  EXPECT_EQ(sealed->name(), "");
  EXPECT_EQ(sealed->thread_id(), "T1");
  EXPECT_TRUE(sealed->has_identity());
  EXPECT_TRUE(sealed->has_sealed_labels());
  EXPECT_EQ(SealCodingLabels(*sealed, "H1", keyring, NonceSource::Derived())->SerializeAsString(),
            sealed->SerializeAsString());

  auto opened = OpenCodingLabels(*sealed, "H1", keyring);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_TRUE(MessageDifferencer::Equals(*opened, metadata));
  EXPECT_TRUE(OpenCodingLabels(*sealed, "H2", keyring).error().Is(kDamagedContent));
}

TEST(ContextMessageSealingTest, SealsWholeMessageWithMediaRefs) {
  const Keyring keyring = TestKeyring();
  llm::v1::LLMChatMessage message;
  message.set_role(llm::v1::LLM_CHAT_MESSAGE_ROLE_USER);
  message.set_content("Summarise the attached notes.");
  message.mutable_multimodal_content()->add_parts()->mutable_attachment()->set_media_id("M7");

  auto sealed = SealContextMessage(message, keyring, NonceSource::Derived());
  ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
  EXPECT_EQ(sealed->content(), "");
  EXPECT_FALSE(sealed->has_multimodal_content());
  EXPECT_EQ(sealed->role(), llm::v1::LLM_CHAT_MESSAGE_ROLE_UNSPECIFIED);
  ASSERT_EQ(sealed->sealed_refs().sealed_media_ids_size(), 1);
  EXPECT_EQ(sealed->sealed_refs().sealed_media_ids(0), "M7");
  EXPECT_EQ(sealed->sealed_refs().conversation_ids_size(), 0);

  auto opened = OpenContextMessage(*sealed, keyring);
  ASSERT_TRUE(opened.has_value());
  EXPECT_TRUE(MessageDifferencer::Equals(*opened, message));
}

}  // namespace
}  // namespace rules::sealing

#include "virir/internal/tokenhost/content.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemas/rules/sealing/live_sealing.h"
#include "virir/internal/tokenhost/tests/sealed_records.h"

namespace threadcontent {
namespace {

using google::protobuf::util::MessageDifferencer;
using namespace tokenhost::testing;

template <typename Record>
Record Decoded(const std::string& bytes) {
  Record record;
  EXPECT_TRUE(record.ParseFromString(bytes));
  return record;
}

TEST(OpenedTest, OpensEachKind) {
  const Keyring keyring = TestKeyring();

  const auto item = Item("I1", "what happened");
  auto reply =
      Opened(keyring, kinds::kItem, "H1", {SealedItem(item, "H1", keyring).SerializeAsString()});
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  ASSERT_EQ(reply->Values.size(), 1u);
  EXPECT_TRUE(
      MessageDifferencer::Equals(Decoded<pubsub::v1::SessionHistoryItem>(reply->Values[0]), item));

  const auto event = Event("V1", "fix the build");
  reply = Opened(keyring, kinds::kEvent, "", {SealedEvent(event, keyring).SerializeAsString()});
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  EXPECT_TRUE(
      MessageDifferencer::Equals(Decoded<pubsub::v1::CodingThreadEvent>(reply->Values[0]), event));

  reply = Opened(keyring, kinds::kHistory, "",
                 {SealedHistory("H7", "the summary", keyring).SerializeAsString()});
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  const auto history = Decoded<histories::v1::HistoryItem>(reply->Values[0]);
  EXPECT_EQ(history.short_summary(), "the summary");
  EXPECT_EQ(history.direct_coding_metadata().title(), "the summary");
  EXPECT_EQ(history.direct_coding_metadata().name(), "the summary name");
  EXPECT_FALSE(history.direct_coding_metadata().has_sealed_labels());
  EXPECT_TRUE(history.sealed());
  EXPECT_TRUE(history.has_sealed_summary());
  EXPECT_EQ(history.workflow_title(), "kept in clear");

  llm::v1::LLMChatMessage message;
  message.set_content("context");
  message.set_role(llm::v1::LLM_CHAT_MESSAGE_ROLE_USER);
  const auto sealed_message =
      rules::sealing::SealContextMessage(message, keyring, NonceSource::Derived()).value();
  reply = Opened(keyring, kinds::kMessage, "", {sealed_message.SerializeAsString()});
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  EXPECT_TRUE(
      MessageDifferencer::Equals(Decoded<llm::v1::LLMChatMessage>(reply->Values[0]), message));

  const auto channel_event = UserMessage("hello");
  reply = Opened(keyring, kinds::kChannelEvent, "",
                 {SealedChannelEvent(channel_event, keyring).SerializeAsString()});
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  EXPECT_TRUE(MessageDifferencer::Equals(Decoded<pubsub::v1::ChannelEvent>(reply->Values[0]),
                                         channel_event));
}

TEST(OpenedTest, CodingSessionLabelsOpenUnderTheRecordsOwnHistoryId) {
  const Keyring keyring = TestKeyring();
  histories::v1::CodingSession session;
  session.set_history_id("H2");
  *session.mutable_session() = SealedLabels(Labels("refactor"), "H2", keyring);
  histories::v1::CodingSession plain;
  plain.set_history_id("H3");
  *plain.mutable_session() = Labels("in clear");

  // The call's history id is another one; the records' own ids count.
  auto reply = Opened(keyring, kinds::kCodingSession, "H1",
                      {session.SerializeAsString(), plain.SerializeAsString()});
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  ASSERT_EQ(reply->Values.size(), 2u);
  const auto opened = Decoded<histories::v1::CodingSession>(reply->Values[0]);
  EXPECT_EQ(opened.history_id(), "H2");
  EXPECT_EQ(opened.session().title(), "refactor");
  EXPECT_FALSE(opened.session().has_sealed_labels());
  EXPECT_TRUE(
      MessageDifferencer::Equals(Decoded<histories::v1::CodingSession>(reply->Values[1]), plain));
}

TEST(OpenedTest, FailsWholeWithThePositionOfTheValue) {
  const Keyring keyring = TestKeyring();
  const std::string good1 = SealedItem(Item("I1", "one"), "H1", keyring).SerializeAsString();
  const std::string other_history =
      SealedItem(Item("I2", "two"), "H9", keyring).SerializeAsString();
  const std::string good3 = SealedItem(Item("I3", "three"), "H1", keyring).SerializeAsString();

  struct Case {
    const char* name;
    std::string kind;
    std::vector<std::string> values;
    std::string error_prefix;  // empty: succeeds with as many values
  } cases[] = {
      {"unknown kind, no values", "bogus", {}, ""},
      {"unknown kind, one value", "bogus", {good1}, "unknown kind of sealed content \"bogus\""},
      {"value 2 of 3 sealed elsewhere",
       "item",
       {good1, other_history, good3},
       "open item 2 of 3: open history item I2: open sealed content: "},
      {"undecodable value",
       "event",
       {std::string("\xff\xff", 2)},
       "open event 1 of 1: cannot decode pubsub.v1.CodingThreadEvent"},
      {"no values at all", "item", {}, ""},
  };
  for (const Case& c : cases) {
    auto reply = Opened(keyring, c.kind, "H1", c.values);
    if (c.error_prefix.empty()) {
      ASSERT_TRUE(reply.has_value()) << c.name << ": " << reply.error().message();
      EXPECT_EQ(reply->Values.size(), c.values.size()) << c.name;
      continue;
    }
    ASSERT_FALSE(reply.has_value()) << c.name;
    EXPECT_EQ(reply.error().message().substr(0, c.error_prefix.size()), c.error_prefix)
        << c.name << ": " << reply.error().message();
  }
}

TEST(SealedTest, SealsAnOrdinaryIntentAndReencodesAnAlwaysClearOne) {
  const Keyring keyring = TestKeyring();
  const auto message = UserMessage("hello");
  auto sealed = Sealed(keyring, message.SerializeAsString());
  ASSERT_TRUE(sealed.has_value()) << sealed.error().message();
  const auto sealed_event = Decoded<pubsub::v1::ChannelEvent>(sealed->Event);
  EXPECT_TRUE(rules::sealing::HasSealedMessage(sealed_event));
  EXPECT_FALSE(sealed_event.message().has_workflow_user_message_intent());
  auto opened = Opened(keyring, kinds::kChannelEvent, "", {sealed->Event});
  ASSERT_TRUE(opened.has_value());
  EXPECT_TRUE(
      MessageDifferencer::Equals(Decoded<pubsub::v1::ChannelEvent>(opened->Values[0]), message));

  pubsub::v1::ChannelEvent roll_call;
  roll_call.set_id("E2");
  roll_call.mutable_message()->mutable_from()->set_id("U1");
  roll_call.mutable_message()->mutable_attendance_request_intent();
  sealed = Sealed(keyring, roll_call.SerializeAsString());
  ASSERT_TRUE(sealed.has_value());
  EXPECT_TRUE(
      MessageDifferencer::Equals(Decoded<pubsub::v1::ChannelEvent>(sealed->Event), roll_call));

  auto undecodable = Sealed(keyring, std::string("\xff", 1));
  ASSERT_FALSE(undecodable.has_value());
  EXPECT_EQ(undecodable.error().message(), "cannot decode pubsub.v1.ChannelEvent");

  auto no_sender = UserMessage("x");
  no_sender.mutable_message()->mutable_from()->clear_id();
  auto refused = Sealed(keyring, no_sender.SerializeAsString());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "invalid scope part \"\"");
}

}  // namespace
}  // namespace threadcontent

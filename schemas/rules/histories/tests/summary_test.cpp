#include "schemas/rules/histories/summary.h"

#include <gtest/gtest.h>

#include "histories/v1/histories_types.pb.h"

namespace rules::histories {
namespace {

using ::pubsub::v1::CodingThreadEvent;
using ::pubsub::v1::SessionHistoryItem;

TEST(SummaryTest, WorkflowSummaryIsTheFirstUserInputOfTheSave) {
  std::vector<SessionHistoryItem> items(4);
  items[0].mutable_step_start()->set_step_id("s");
  // A question that the user has not answered yet is no input.
  items[1].mutable_user_input()->mutable_need_input_intent();
  items[2].mutable_user_input()->mutable_input_intent()->set_feedback("Plan my week");
  items[3].mutable_user_input()->mutable_input_intent()->set_feedback("later");
  EXPECT_EQ(WorkflowSummaryText(items), "Plan my week");
  EXPECT_EQ(WorkflowSummaryText(std::span(items).first(2)), "");
}

TEST(SummaryTest, CodingSummaryIsTheTitleElseTheFirstUserMessage) {
  std::vector<CodingThreadEvent> events(3);
  events[0].mutable_message()->set_role(::pubsub::v1::CODING_MESSAGE_ROLE_ASSISTANT);
  events[0].mutable_message()->set_text("Hi");
  events[1].mutable_message()->set_role(::pubsub::v1::CODING_MESSAGE_ROLE_USER);
  events[1].mutable_message()->set_text("Fix the flaky test");
  events[2].mutable_message()->set_role(::pubsub::v1::CODING_MESSAGE_ROLE_USER);
  events[2].mutable_message()->set_text("And the docs");
  common::v1::CodingSessionMetadata metadata;
  EXPECT_EQ(CodingSummaryText(metadata, events), "Fix the flaky test");
  metadata.set_title("  ");
  EXPECT_EQ(CodingSummaryText(metadata, events), "Fix the flaky test");
  metadata.set_title("Flaky tests");
  EXPECT_EQ(CodingSummaryText(metadata, events), "Flaky tests");
  EXPECT_EQ(CodingSummaryText(common::v1::CodingSessionMetadata(), {}), "");
}

TEST(SummaryTest, PlaintextIsAHistoryItemWithOnlyTheSummary) {
  EXPECT_EQ(SummaryPlaintext(""), std::nullopt);
  auto plaintext = SummaryPlaintext("Plan my week");
  ASSERT_TRUE(plaintext.has_value());
  // Field 12 (short_summary), length-delimited: tag 0x62.
  EXPECT_EQ(*plaintext, std::string("\x62\x0C", 2) + "Plan my week");
  ::histories::v1::HistoryItem parsed;
  ASSERT_TRUE(parsed.ParseFromString(*plaintext));
  EXPECT_EQ(parsed.short_summary(), "Plan my week");
}

}  // namespace
}  // namespace rules::histories

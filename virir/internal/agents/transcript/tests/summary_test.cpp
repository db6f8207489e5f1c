#include "virir/internal/agents/transcript/summary.h"

#include <gtest/gtest.h>

#include "virir/internal/agents/transcript/tests/items.h"

namespace transcript {
namespace {

using namespace transcript::testing;
using entities::NeedUserFeedbackType;

TEST(SummarizeHistoriesTest, Status) {
  auto empty_answer = Answered(Question("q", "s2"), "");
  struct Case {
    const char* name;
    std::vector<entities::SessionHistoryItem> items;
    pubsub::v1::WorkflowSessionStatus status;
    int waiting_type;
    std::string waiting_step;
  };
  const Case cases[] = {
      {"empty", {}, pubsub::v1::WORKFLOW_SESSION_STATUS_IDLE, 0, ""},
      {"open question",
       {SessionStart("s", 1), Question("q", "s2", NeedUserFeedbackType::kVirirAsk, 2)},
       pubsub::v1::WORKFLOW_SESSION_STATUS_WAITING_FOR_INPUT,
       2,
       "s2"},
      {"empty answer still waits",
       {SessionStart("s", 1), empty_answer},
       pubsub::v1::WORKFLOW_SESSION_STATUS_WAITING_FOR_INPUT,
       2,
       "s2"},
      {"answered",
       {SessionStart("s", 1), Answered(Question("q", "s2"), "ok")},
       pubsub::v1::WORKFLOW_SESSION_STATUS_WORKING,
       0,
       ""},
      {"final step completes even with later items",
       {SessionStart("s", 1), StepCompleted("d", true, 2), ToolCall("t", "bash", "H", 3),
        Question("q", "s2", NeedUserFeedbackType::kVirirAsk, 4)},
       pubsub::v1::WORKFLOW_SESSION_STATUS_COMPLETED,
       0,
       ""},
      {"forked start alone",
       {SessionStart("s", 1, true)},
       pubsub::v1::WORKFLOW_SESSION_STATUS_IDLE,
       0,
       ""},
      {"tool call",
       {SessionStart("s", 1), ToolCall("t", "bash", "H", 2)},
       pubsub::v1::WORKFLOW_SESSION_STATUS_WORKING,
       0,
       ""},
      // Walked in time order: the question is older than the tool call listed before it.
      {"event-time order",
       {ToolCall("t", "bash", "H", 5), Question("q", "s2", NeedUserFeedbackType::kVirirAsk, 1)},
       pubsub::v1::WORKFLOW_SESSION_STATUS_WORKING,
       0,
       ""},
  };
  for (const Case& c : cases) {
    auto summary = summarizeHistories(c.items);
    EXPECT_EQ(summary.status(), c.status) << c.name;
    EXPECT_EQ(summary.waiting_input_type(), c.waiting_type) << c.name;
    EXPECT_EQ(summary.waiting_step_id(), c.waiting_step) << c.name;
  }
}

TEST(SummarizeHistoriesTest, TimesLatestItemAndFirstInput) {
  std::string long_answer;
  for (int i = 0; i < 250; ++i) long_answer += "é";  // two bytes each
  std::vector<entities::SessionHistoryItem> items = {
      SessionStart("s", 10),
      Answered(Question("q1", "s1", NeedUserFeedbackType::kVirirAsk, 30), "  " + long_answer + " "),
      ToolCall("t", "bash", "H", 50),
      Answered(Question("q2", "s1", NeedUserFeedbackType::kVirirAsk, 40), "later")};
  auto summary = summarizeHistories(items);
  EXPECT_EQ(summary.started_at().seconds(), 10);
  EXPECT_EQ(summary.latest_activity_at().seconds(), 40);  // tool calls do not count
  EXPECT_EQ(summary.latest_item().id(), "q2");            // list order, not time order
  EXPECT_EQ(summary.first_user_input_text(), long_answer.substr(0, 400));  // 200 code points
}

TEST(SummaryPartsTest, TileIgnoresLatestItemAndRevision) {
  auto summary = summarizeHistories({SessionStart("s", 1), ToolCall("t", "bash", "H", 2)});
  SummaryParts before = summaryParts(summary);
  auto moved = summarizeHistories(
      {SessionStart("s", 1), ToolCall("t", "bash", "H", 2), ToolCall("u", "grep", "H", 3)});
  moved.set_revision(9);
  SummaryParts after = summaryParts(moved);
  EXPECT_EQ(before.tile, after.tile);
  EXPECT_NE(before.activity, after.activity);
  moved.set_pinned(true);
  EXPECT_NE(summaryParts(moved).tile, before.tile);
}

}  // namespace
}  // namespace transcript

#include "virir/internal/agents/transcript/history_list.h"

#include <gtest/gtest.h>

#include "virir/internal/agents/transcript/tests/items.h"

namespace transcript {
namespace {

using namespace transcript::testing;

std::vector<std::string> Ids(const HistoryList& list) {
  std::vector<std::string> ids;
  for (const auto& item : list) ids.push_back(item.ID);
  return ids;
}

std::vector<std::string> MemberIds(const entities::SessionHistoryItem& item) {
  std::vector<std::string> ids;
  for (const auto& member : std::get<entities::SessionHistoryItemActivityGroup>(item.Details).Items)
    ids.push_back(member.ID);
  return ids;
}

TEST(AddToHistoriesTest, ActivityRunsFoldIntoGroups) {
  HistoryList list;
  AddToHistories(list, StepStart("start"));
  AddToHistories(list, ToolCall("t1", "bash", " ", 101));
  AddToHistories(list, Conversation("c1", "", "  H2 ", 102));
  AddToHistories(list, ToolCall("t2", "bash", "H3", 103));
  ASSERT_EQ(Ids(list), (std::vector<std::string>{"start", "t1"}));
  const auto& group = list[1];
  EXPECT_EQ(group.Type, "activity_group");
  EXPECT_EQ(group.EventTime, At(101));  // the first member's time
  EXPECT_EQ(MemberIds(group), (std::vector<std::string>{"t1", "c1", "t2"}));
  // The first history id that is not blank, trimmed.
  EXPECT_EQ(std::get<entities::SessionHistoryItemActivityGroup>(group.Details).HistoryId, "H2");

  // A user input ends the run; a single call after it stays top level until a second follows.
  AddToHistories(list, Question("q"));
  AddToHistories(list, ToolCall("t3"));
  EXPECT_EQ(Ids(list), (std::vector<std::string>{"start", "t1", "q", "t3"}));
  EXPECT_EQ(list.back().Type, "tool_call");
  AddToHistories(list, ToolCall("t4"));
  EXPECT_EQ(Ids(list), (std::vector<std::string>{"start", "t1", "q", "t3"}));
  EXPECT_EQ(MemberIds(list.back()), (std::vector<std::string>{"t3", "t4"}));
}

TEST(AddToHistoriesTest, SameIdReplacesInsteadOfAdding) {
  HistoryList list;
  AddToHistories(list, ToolCall("t1", "old"));
  AddToHistories(list, ToolCall("t1", "new"));
  ASSERT_EQ(Ids(list), (std::vector<std::string>{"t1"}));
  EXPECT_EQ(std::get<entities::SessionHistoryItemToolCall>(list[0].Details).StartIntent->ToolName,
            "new");

  AddToHistories(list, ToolCall("t2"));
  AddToHistories(list, ToolCall("t1", "newer"));  // a member of the last group
  ASSERT_EQ(MemberIds(list[0]), (std::vector<std::string>{"t1", "t2"}));
  const auto& group = std::get<entities::SessionHistoryItemActivityGroup>(list[0].Details);
  EXPECT_EQ(
      std::get<entities::SessionHistoryItemToolCall>(group.Items[0].Details).StartIntent->ToolName,
      "newer");

  // Only the last item is examined: an id of an earlier item is appended again.
  AddToHistories(list, Question("q"));
  AddToHistories(list, Question("q"));
  EXPECT_EQ(Ids(list), (std::vector<std::string>{"t1", "q", "q"}));
}

TEST(FindHistoryByTypeAndStepTest, NewestQuestionOfTheStepAsACopy) {
  HistoryList list;
  AddToHistories(list, Question("q1", "s1"));
  AddToHistories(list, Question("q2", "s2"));
  AddToHistories(list, Question("q3", "s1"));
  AddToHistories(list, ToolCall("t1", "bash", "H", 100, "s1"));

  EXPECT_FALSE(FindHistoryByTypeAndStep(list, "tool_call", "wf", "s1"));
  EXPECT_FALSE(FindHistoryByTypeAndStep(list, "user_input", "other", "s1"));
  auto found = FindHistoryByTypeAndStep(list, "user_input", "wf", "s1");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->ID, "q3");

  // The answer goes through the list, not the copy.
  auto answer = std::make_shared<entities::StepUserFeedbackIntent>();
  answer->Feedback = "yes";
  EXPECT_TRUE(SetUserInputAnswer(list, "q3", answer));
  EXPECT_EQ(std::get<entities::SessionHistoryItemUserInput>(found->Details).InputIntent, nullptr);
  EXPECT_EQ(std::get<entities::SessionHistoryItemUserInput>(list[2].Details).InputIntent, answer);
  EXPECT_FALSE(SetUserInputAnswer(list, "t1", answer));
}

TEST(AttachToolResultTest, ByNameNewestFirstAndByItem) {
  HistoryList list;
  AddToHistories(list, ToolCall("t1", "bash"));
  AddToHistories(list, ToolCall("t2", "bash"));  // group t1, t2
  AddToHistories(list, Question("q"));
  auto summarised = ToolCall("t3", "grep");
  std::get<entities::SessionHistoryItemToolCall>(summarised.Details).ShortSummary = "kept";
  AddToHistories(list, summarised);

  auto result = std::make_shared<entities::StepToolOutputIntent>();
  EXPECT_EQ(SetToolHistoryOutputIntent(list, "wf", "s1", "bash", "ran", result), "t2");
  EXPECT_EQ(SetToolHistoryOutputIntent(list, "wf", "s1", "grep", "", result), "t3");
  const auto& t3 = std::get<entities::SessionHistoryItemToolCall>(list.back().Details);
  EXPECT_EQ(t3.ShortSummary, "kept");
  EXPECT_EQ(t3.OutputIntent, result);
  EXPECT_EQ(SetToolHistoryOutputIntent(list, "wf", "s1", "missing", "", result), "");

  auto with_artifact = std::make_shared<entities::StepToolOutputIntent>();
  with_artifact->Artifacts.push_back(std::make_shared<entities::Artifact>());
  EXPECT_TRUE(SetToolHistoryOutputIntentForItem(list, "t1", with_artifact));
  EXPECT_TRUE(SetToolHistoryOutputIntentForItem(list, "t1", result));  // stays expanded
  const auto& group = std::get<entities::SessionHistoryItemActivityGroup>(list[0].Details);
  const auto& t1 = std::get<entities::SessionHistoryItemToolCall>(group.Items[0].Details);
  EXPECT_TRUE(t1.AutoExpand);
  EXPECT_EQ(t1.OutputIntent, result);
  EXPECT_TRUE(SetToolHistoryOutputIntentForItem(list, "t3", result));
  EXPECT_FALSE(t3.AutoExpand);
  EXPECT_FALSE(SetToolHistoryOutputIntentForItem(list, "nope", result));
}

}  // namespace
}  // namespace transcript

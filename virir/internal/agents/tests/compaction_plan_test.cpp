// The pure rules of context compaction: estimates, the plan's window and kept tail, the summary
// text, the place of the compaction item and the step messages after a compaction.
#include "virir/internal/agents/compaction_plan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "virir/internal/agents/llms/providers/errors.h"
#include "virir/internal/agents/tests/history_test_support.h"

namespace agents {
namespace {

using entities::ChatMessage;
using entities::SessionHistoryItem;
using namespace test_support;

entities::Time At(std::int64_t second) { return entities::Time::FromUnix(1'700'000'000 + second); }

ChatMessage Message(std::string role, std::int64_t second, std::string content) {
  return ChatMessageAt(std::move(role), At(second), std::move(content));
}

SessionHistoryItem StepStart(std::string id, std::int64_t second, std::string step_id) {
  return StepStartItem(std::move(id), At(second), std::move(step_id));
}

SessionHistoryItem Question(std::string id, std::int64_t second, bool answered = true) {
  return QuestionItem(std::move(id), At(second), answered);
}

SessionHistoryItem Conversation(std::string id, std::int64_t second, std::string conversation_id) {
  auto intent = std::make_shared<entities::StepLLMConversationIntent>();
  intent->LLMConversation = std::make_shared<entities::LLMConversation>();
  intent->LLMConversation->ID = std::move(conversation_id);
  return {std::move(id), At(second), "llm_conversation",
          entities::SessionHistoryItemLLMConversation{intent, "h1"}};
}

SessionHistoryItem Group(std::string id, std::vector<SessionHistoryItem> members) {
  entities::Time time = members.front().EventTime;
  return {std::move(id), time, "activity_group",
          entities::SessionHistoryItemActivityGroup{std::move(members), "h1"}};
}

SessionHistoryItem Compaction(std::string id, std::int64_t second, std::string first_retained,
                              entities::CompactionStatus status) {
  entities::SessionHistoryItemCompaction details;
  details.StartIntent = std::make_shared<entities::CompactionStartIntent>();
  details.CompletedIntent = std::make_shared<entities::CompactionCompletedIntent>();
  details.CompletedIntent->Status = status;
  details.CompletedIntent->FirstRetainedHistoryItemID = std::move(first_retained);
  return {std::move(id), At(second), "compaction", details};
}

entities::CompactionConfig Budget(std::uint64_t tokens) {
  entities::CompactionConfig config;
  config.RetainedTailTokenCount = tokens;
  return config;
}

std::vector<std::string> Contents(const std::vector<ChatMessage>& messages) {
  std::vector<std::string> out;
  for (const auto& message : messages) out.push_back(message.Content);
  return out;
}

TEST(CompactionEstimateTest, FourBytesPerTokenRoundedUpAndAFixedAmountPerImage) {
  const struct {
    std::string content;
    std::vector<entities::ContentKind> attachments;
    std::uint64_t tokens;
  } cases[] = {
      {"", {}, 0},
      {"a", {}, 1},
      {"abcd", {}, 1},
      {"abcde", {}, 2},
      {"abcd", {entities::ContentKind::kImage}, 1201},
      {"", {entities::ContentKind::kImage, entities::ContentKind::kImage}, 2400},
      {"", {entities::ContentKind::kFile, entities::ContentKind::kVideo}, 0},
  };
  for (const auto& c : cases) {
    ChatMessage message = Message("user", 0, c.content);
    if (!c.attachments.empty()) {
      message.MultimodalContent = std::make_shared<entities::MultimodalContent>();
      message.MultimodalContent->Parts.push_back(nullptr);  // absent parts are skipped
      for (auto kind : c.attachments) {
        auto part = std::make_shared<entities::ContentPart>();
        part->Attachment = std::make_shared<entities::AttachmentPart>();
        part->Attachment->Kind = kind;
        message.MultimodalContent->Parts.push_back(part);
      }
    }
    EXPECT_EQ(estimateMessageTokens(message), c.tokens) << c.content;
  }
  std::vector<ChatMessage> messages = {Message("user", 1, "abcd"), Message("virir", 2, "abcdefgh"),
                                       Message("user", 3, "abcdefghijkl")};
  EXPECT_EQ(estimateMessages(messages), 6u);
  EXPECT_EQ(estimateMessagesAfter(messages, At(2)), 5u);  // at or after
  EXPECT_EQ(estimateMessagesAfter(messages, At(4)), 0u);
}

TEST(CompactionTextTest, SerialisesRolesAndTrims) {
  EXPECT_EQ(serializeMessagesForCompaction({Message("user", 1, "  hello"),
                                            Message("virir", 2, "hi there"),
                                            Message("system", 3, "note\n")}),
            "[User]:   hello\n\n[Assistant]: hi there\n\n[User]: note");
  EXPECT_EQ(serializeMessagesForCompaction({}), "");
}

TEST(CompactionTextTest, RecognisesContextOverflows) {
  const struct {
    base::Error error;
    bool overflow;
  } cases[] = {
      {providers::ContextWindowExceeded("prompt is 300k tokens").Wrap("failed to send prompt"),
       true},
      // The kind counts, whatever the text says.
      {base::Error(providers::ErrContextWindowExceeded, "refused"), true},
      {base::Error("This model's Maximum Context length is 8192 tokens"), true},
      {base::Error("request has TOO MANY TOKENS"), true},
      {base::Error("input exceeds the context window"), true},
      {base::Error("max context reached"), true},
      {base::Error("token limit exceeded"), true},
      {base::Error("429 rate limit"), false},
      {base::Error("context was cancelled"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isContextOverflowError(c.error), c.overflow) << c.error.message();
  }
}

// A step with three answered questions (10, 20, 30), messages before and after each.
struct Step {
  std::vector<SessionHistoryItem> items = {
      StepStart("old", 0, "s0"),   Question("q-old", 1),
      StepStart("start", 5, "s1"), Conversation("c1", 8, "conv-1"),
      Question("q1", 10),          Conversation("c2", 15, "conv-2"),
      Question("q2", 20),          Conversation("c3", 25, "conv-3"),
      Question("q3", 30),          Question("open", 35, /*answered=*/false),
  };
  // 8 tokens before q1, 4 between q1 and q2, 2 between q2 and q3, 1 after q3.
  std::vector<ChatMessage> messages = {
      Message("user", 6, std::string(32, 'a')),
      Message("virir", 12, std::string(16, 'b')),
      Message("user", 22, std::string(8, 'c')),
      Message("virir", 31, std::string(4, 'd')),
  };
};

TEST(CompactionPlanTest, KeptTailReachesBackWithinTheBudget) {
  const struct {
    std::uint64_t budget;
    std::string first_retained;
    std::vector<std::string> summarised;
  } cases[] = {
      // No budget: the tail starts at the newest answered question.
      {0, "q3", {std::string(32, 'a'), std::string(16, 'b'), std::string(8, 'c')}},
      // The tail at q3 (1 token) already meets a budget of 1: not extended.
      {1, "q3", {std::string(32, 'a'), std::string(16, 'b'), std::string(8, 'c')}},
      // 1 is below 2, and q2's tail (3) would go above it: stays at q3.
      {2, "q3", {std::string(32, 'a'), std::string(16, 'b'), std::string(8, 'c')}},
      // q2's tail (3) fits a budget of 3 exactly and meets it: stops there.
      {3, "q2", {std::string(32, 'a'), std::string(16, 'b')}},
      // A budget of 7 takes q1 (7 tokens); the oldest messages remain to summarise.
      {7, "q1", {std::string(32, 'a')}},
      {100, "q1", {std::string(32, 'a')}},
  };
  for (const auto& c : cases) {
    Step step;
    auto plan = planCompaction(step.messages, step.items, "s1", Budget(c.budget));
    ASSERT_TRUE(plan) << c.budget << ": " << plan.error().message();
    EXPECT_EQ(plan->firstRetainedHistoryID, c.first_retained) << c.budget;
    EXPECT_EQ(Contents(plan->messagesToSummarize), c.summarised) << c.budget;
    EXPECT_EQ(plan->messagesToSummarize.size() + plan->retainedMessages.size(), 4u);
    EXPECT_EQ(plan->tokensBefore, 15u);
  }
}

TEST(CompactionPlanTest, RetainedIdsRunFromTheTailToTheEnd) {
  Step step;
  // Members of activity groups count as items of their own.
  step.items[7] = Group("g", {Conversation("c3", 25, "conv-3"), Conversation("c4", 26, "conv-4")});
  auto plan = planCompaction(step.messages, step.items, "s1", Budget(3));
  ASSERT_TRUE(plan) << plan.error().message();
  EXPECT_EQ(plan->retainedHistoryIDs, (std::vector<std::string>{"q2", "c3", "c4", "q3", "open"}));
  EXPECT_EQ(plan->retainedConversationIDs, (std::vector<std::string>{"conv-3", "conv-4"}));
}

TEST(CompactionPlanTest, RefusesWhenNothingCanBeCompacted) {
  {
    // One answered question in the step (the older step's does not count).
    Step step;
    step.items.resize(6);
    auto plan = planCompaction(step.messages, step.items, "s1", Budget(0));
    ASSERT_FALSE(plan);
    EXPECT_TRUE(plan.error().Is(ErrNoCompletedTurnBeforeOpenTail));
    EXPECT_EQ(plan.error().message(), "nothing to compact: no completed turn before the open tail");
  }
  {
    // Every message is at or after the tail's start.
    Step step;
    step.messages = {Message("user", 30, "late"), Message("virir", 31, "later")};
    auto plan = planCompaction(step.messages, step.items, "s1", Budget(0));
    ASSERT_FALSE(plan);
    EXPECT_TRUE(plan.error().Is(ErrNothingBeforeRetainedTurn));
    EXPECT_EQ(plan.error().message(), "nothing to compact before the retained turn");
  }
  {
    // Without a start of the current step the whole history is the window.
    Step step;
    auto plan = planCompaction(step.messages, step.items, "s9", Budget(0));
    ASSERT_TRUE(plan) << plan.error().message();
  }
}

TEST(CompactionPlanTest, ACompletedCompactionStartsTheWindowAtItsRetainedItem) {
  Step step;
  // Completed, retaining from q2: only q2 and q3 count, the tail starts at q3.
  step.items.insert(step.items.begin() + 6,
                    Compaction("cp", 19, "q2", entities::CompactionStatus::kCompleted));
  auto plan = planCompaction(step.messages, step.items, "s1", Budget(100));
  ASSERT_TRUE(plan) << plan.error().message();
  EXPECT_EQ(plan->firstRetainedHistoryID, "q2");

  // Retaining from q3 leaves one answered question.
  Step later;
  later.items.insert(later.items.begin() + 8,
                     Compaction("cp", 29, "q3", entities::CompactionStatus::kCompleted));
  auto refused = planCompaction(later.messages, later.items, "s1", Budget(0));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(ErrNoCompletedTurnBeforeOpenTail));

  // A failed compaction changes nothing.
  Step failed;
  failed.items.insert(failed.items.begin() + 8,
                      Compaction("cp", 29, "q3", entities::CompactionStatus::kFailed));
  auto plan2 = planCompaction(failed.messages, failed.items, "s1", Budget(100));
  ASSERT_TRUE(plan2) << plan2.error().message();
  EXPECT_EQ(plan2->firstRetainedHistoryID, "q1");
}

TEST(CompactionHistoryTest, InsertsBeforeTheItemOrItsGroupAndCompletesACopy) {
  std::vector<SessionHistoryItem> items = {
      Question("q1", 1), Group("g", {Conversation("c1", 2, "x"), Question("q2", 3)}),
      Question("q3", 4)};
  insertCompactionItem(items, Compaction("cp", 5, "", entities::CompactionStatus::kUnspecified),
                       "q2");
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[1].ID, "cp");
  EXPECT_EQ(items[2].ID, "g");
  insertCompactionItem(items, Compaction("cp2", 6, "", entities::CompactionStatus::kUnspecified),
                       "missing");
  EXPECT_EQ(items.back().ID, "cp2");

  // Completing replaces the details: a copy taken before keeps its record.
  const std::vector<SessionHistoryItem> before = items;
  auto done = std::make_shared<entities::CompactionCompletedIntent>();
  done->Status = entities::CompactionStatus::kCompleted;
  ASSERT_TRUE(completeCompactionItem(items, "cp", done));
  EXPECT_EQ(std::get<entities::SessionHistoryItemCompaction>(items[1].Details).CompletedIntent,
            done);
  EXPECT_EQ(
      std::get<entities::SessionHistoryItemCompaction>(before[1].Details).CompletedIntent->Status,
      entities::CompactionStatus::kUnspecified);
  EXPECT_FALSE(completeCompactionItem(items, "q1", done));
  EXPECT_FALSE(completeCompactionItem(items, "nope", done));
}

TEST(CompactionHistoryTest, CompactedMessagesKeepWhatWasAppendedMeanwhile) {
  Step step;
  auto plan = planCompaction(step.messages, step.items, "s1", Budget(3));
  ASSERT_TRUE(plan) << plan.error().message();
  ChatMessage summary = Message("user", 40, "[Compaction summary]\nshort");

  std::vector<ChatMessage> current = step.messages;
  current.push_back(Message("user", 41, "asked while summarising"));
  auto compacted = compactedStepMessages(current, *plan, summary);
  ASSERT_TRUE(compacted) << compacted.error().message();
  EXPECT_EQ(Contents(*compacted),
            (std::vector<std::string>{"[Compaction summary]\nshort", std::string(8, 'c'),
                                      std::string(4, 'd'), "asked while summarising"}));

  // The step was cut back (or ended) meanwhile: the summary does not belong to it any more.
  std::vector<ChatMessage> cut(step.messages.begin(), step.messages.begin() + 1);
  auto refused = compactedStepMessages(cut, *plan, summary);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(ErrStepMessagesChanged));
  auto emptied = compactedStepMessages({}, *plan, summary);
  EXPECT_FALSE(emptied);
}

}  // namespace
}  // namespace agents

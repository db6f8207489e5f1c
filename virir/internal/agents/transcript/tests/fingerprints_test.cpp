#include "virir/internal/agents/transcript/fingerprints.h"

#include <gtest/gtest.h>

#include "virir/internal/agents/transcript/save_diff.h"
#include "virir/internal/agents/transcript/tests/items.h"

namespace transcript {
namespace {

using namespace transcript::testing;

std::vector<entities::SessionHistoryItem> Messages(int count) {
  std::vector<entities::SessionHistoryItem> items;
  for (int i = 0; i < count; ++i) items.push_back(UserMessage("m" + std::to_string(i), "hi", i));
  return items;
}

// The map of a save that stored the oldest `stored` items as they are.
Fingerprints StoredOldest(const std::vector<entities::SessionHistoryItem>& items, int stored) {
  Fingerprints map;
  for (int i = 0; i < stored; ++i) map[items[i].ID] = sessionHistoryItemFingerprint(items[i]);
  return map;
}

TEST(FingerprintTest, EqualItemsEqualBytesAndChangesShow) {
  auto a = ToolCall("t1");
  auto b = ToolCall("t1");
  EXPECT_EQ(sessionHistoryItemFingerprint(a), sessionHistoryItemFingerprint(b));
  std::get<entities::SessionHistoryItemToolCall>(b.Details).OutputIntent =
      std::make_shared<entities::StepToolOutputIntent>();
  EXPECT_NE(sessionHistoryItemFingerprint(a), sessionHistoryItemFingerprint(b));
  EXPECT_NE(sessionHistoryItemFingerprint(a).find("\"id\": \"t1\""), std::string::npos);
}

TEST(CatchUpTailTest, Cases) {
  struct Case {
    const char* name;
    int items;
    int stored;  // oldest items saved unchanged
    std::size_t tail;
  };
  const Case cases[] = {
      {"unsaved part beyond the minimum", 100, 60, 40},
      {"all saved: the minimum", 100, 100, 30},
      {"none saved: all", 100, 0, 100},
      {"short transcript", 10, 10, 10},
  };
  for (const Case& c : cases) {
    auto items = Messages(c.items);
    auto fingerprints = historyFingerprints(items);
    std::size_t start = CatchUpTailStart(items, fingerprints, StoredOldest(items, c.stored));
    EXPECT_EQ(items.size() - start, c.tail) << c.name;
  }
}

TEST(CatchUpTailTest, BudgetBoundsTheTail) {
  auto items = Messages(5);
  // The newest item alone is longer than the budget: nothing is sent.
  items.back() = UserMessage("big", std::string(kTailBudgetBytes, 'x'));
  EXPECT_EQ(CatchUpTailStart(items, historyFingerprints(items), {}), items.size());
  // An item that does not fit ends the tail behind the newer ones.
  items[1] = UserMessage("big", std::string(kTailBudgetBytes - 100, 'x'));
  items.back() = UserMessage("m4", "hi", 4);
  EXPECT_EQ(CatchUpTailStart(items, historyFingerprints(items), {}), 2u);
}

TEST(ChooseUpdateItemsTest, ChangedSinceSentOrTail) {
  auto items = Messages(40);
  const Fingerprints stored = StoredOldest(items, 40);
  HistoryUpdatePayload first = ChooseUpdateItems(items, {}, {}, false);
  EXPECT_EQ(first.items.size(), 40u);
  EXPECT_EQ(first.refs.size(), 40u);
  HistoryUpdatePayload again = ChooseUpdateItems(items, first.fingerprints, {}, false);
  EXPECT_TRUE(again.items.empty());
  EXPECT_EQ(again.refs.size(), 40u);

  items[9] = UserMessage("m9", "changed", 9);
  HistoryUpdatePayload changed = ChooseUpdateItems(items, first.fingerprints, {}, false);
  ASSERT_EQ(changed.items.size(), 1u);
  EXPECT_EQ(changed.items[0].ID, "m9");

  // Catch-up ignores what was sent: the newest 30, then back through m9, changed since stored.
  HistoryUpdatePayload caught_up = ChooseUpdateItems(items, first.fingerprints, stored, true);
  ASSERT_EQ(caught_up.items.size(), 31u);
  EXPECT_EQ(caught_up.items.front().ID, "m9");
}

TEST(SaveDiffTest, ChangedAndRemoved) {
  auto items = Messages(4);
  SaveDiff first = ComputeSaveDiff(items, {});
  EXPECT_EQ(first.changed.size(), 4u);
  EXPECT_TRUE(first.removed.empty());

  items.erase(items.begin() + 1);                // m1 removed
  items[0] = UserMessage("m0", "edited", 0);     // m0 changed
  items.push_back(UserMessage("m9", "new", 9));  // m9 added
  SaveDiff next = ComputeSaveDiff(items, first.saved);
  std::vector<std::string> changed;
  for (const auto& item : next.changed) changed.push_back(item.ID);
  EXPECT_EQ(changed, (std::vector<std::string>{"m0", "m9"}));
  EXPECT_EQ(next.removed, (std::vector<std::string>{"m1"}));
  EXPECT_EQ(next.refs.size(), 4u);
  EXPECT_EQ(next.saved.size(), 4u);
}

TEST(SaveDiffTest, UserInvolvement) {
  struct Case {
    const char* name;
    std::vector<entities::SessionHistoryItem> items;
    bool involved;
  };
  const Case cases[] = {
      {"start and step-start question",
       {SessionStart("s"), Question("q", "s1", entities::NeedUserFeedbackType::kStepStart)},
       false},
      {"agent asks", {Question("q", "s1", entities::NeedUserFeedbackType::kVirirAsk)}, true},
      {"agent converses",
       {Question("q", "s1", entities::NeedUserFeedbackType::kVirirConversation)},
       true},
      {"answered step-start question",
       {Answered(Question("q", "s1", entities::NeedUserFeedbackType::kStepStart), "go")},
       true},
      {"user message", {UserMessage("m", "hello")}, true},
      {"tool calls only", {ToolCall("t")}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ShowsUserInvolvement(c.items), c.involved) << c.name;
}

}  // namespace
}  // namespace transcript

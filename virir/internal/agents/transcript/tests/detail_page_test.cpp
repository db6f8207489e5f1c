#include "virir/internal/agents/transcript/detail_page.h"

#include <gtest/gtest.h>

#include "virir/internal/agents/transcript/tests/items.h"

namespace transcript {
namespace {

using namespace transcript::testing;

TEST(PageSizeTest, DefaultsAndCap) {
  EXPECT_EQ(PageSize(0), 30u);
  EXPECT_EQ(PageSize(7), 7u);
  EXPECT_EQ(PageSize(100), 100u);
  EXPECT_EQ(PageSize(500), 100u);
}

TEST(DetailPageTest, Cuts) {
  struct Case {
    const char* name;
    int stored;         // oldest items stored unchanged
    int known_changed;  // of the unstored, the oldest this many are stored with other bytes
    std::size_t end;
    std::size_t page_size;
    std::size_t start;
    bool older_saved;
  };
  const Case cases[] = {
      {"all stored: the page size", 100, 0, 100, 30, 70, true},
      {"newest 40 never stored: one stored item more", 60, 0, 100, 30, 59, true},
      {"newest 40 changed since stored: exactly those", 60, 40, 100, 30, 60, true},
      {"none stored: everything", 0, 0, 100, 30, 0, true},
      {"load older reaching the first item", 100, 0, 20, 30, 0, true},
      {"cap of 100", 100, 0, 100, 100, 0, true},
      {"before the first item: empty", 100, 0, 0, 30, 0, true},
  };
  for (const Case& c : cases) {
    std::vector<entities::SessionHistoryItem> items;
    for (int i = 0; i < 100; ++i) items.push_back(UserMessage("m" + std::to_string(i), "hi", i));
    Fingerprints persisted;
    for (int i = 0; i < c.stored + c.known_changed; ++i) {
      persisted[items[i].ID] = sessionHistoryItemFingerprint(items[i]);
      if (i >= c.stored) persisted[items[i].ID] += "old";
    }
    PageCut cut = detailPage(items, historyFingerprints(items), persisted, c.end, c.page_size);
    EXPECT_EQ(cut.start, c.start) << c.name;
    EXPECT_EQ(cut.end, c.end) << c.name;
    EXPECT_EQ(cut.older_saved, c.older_saved) << c.name;
  }
}

TEST(DetailPageTest, FirstItemJoinsEvenBeyondTheBudget) {
  std::vector<entities::SessionHistoryItem> items = {
      UserMessage("a", "hi"), UserMessage("big", std::string(kTailBudgetBytes, 'x'))};
  PageCut cut = detailPage(items, historyFingerprints(items), {}, 2, 30);
  EXPECT_EQ(cut.start, 1u);
  EXPECT_FALSE(cut.older_saved);
}

}  // namespace
}  // namespace transcript

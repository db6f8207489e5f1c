#include "virir/internal/agents/transcript/message_search.h"

#include <gtest/gtest.h>

#include "virir/internal/agents/transcript/tests/items.h"

namespace transcript {
namespace {

using namespace transcript::testing;

TEST(AppendMessageTextsTest, OneTextPerMessage) {
  auto question = Question("q");
  auto& ask = std::get<entities::SessionHistoryItemUserInput>(question.Details).NeedInputIntent;
  ask->MultimodalContent = std::make_shared<entities::MultimodalContent>();
  for (const char* text : {"Which", "  ", "file?"}) {
    auto part = std::make_shared<entities::ContentPart>();
    part->Text = text;
    ask->MultimodalContent->Parts.push_back(part);
  }
  ask->MultimodalContent->Parts.push_back(nullptr);
  std::vector<entities::SessionHistoryItem> items = {
      StepStart("s"), Answered(question, "notes.txt"), Conversation("c0"),  // no reply yet
      UserMessage("m", " "),                                                // blank
  };
  // An activity group with a reply inside.
  std::vector<entities::SessionHistoryItem> grouped = {ToolCall("t"), Conversation("c1", "done")};
  items.push_back(
      {"g", At(1), "activity_group", entities::SessionHistoryItemActivityGroup{grouped, "H"}});
  std::vector<std::string> texts;
  appendMessageTexts(texts, items);
  EXPECT_EQ(texts, (std::vector<std::string>{"Which\nfile?", "notes.txt", "done"}));
}

TEST(MatchesRecentMessagesTest, Cases) {
  struct Case {
    const char* name;
    int newer;  // filler messages after the one that matches
    std::string query;
    bool matched;
  };
  const Case cases[] = {
      {"case and accents do not matter", 0, "cafe", true},
      {"every term, any order", 0, "OPEN café", true},
      {"a missing term", 0, "cafe closed", false},
      {"spaces only", 0, "   ", false},
      {"the 50th newest text is searched", 49, "cafe", true},
      {"the 51st newest text is not", 50, "cafe", false},
  };
  for (const Case& c : cases) {
    std::vector<entities::SessionHistoryItem> items = {UserMessage("m", "The CAFÉ is open")};
    for (int i = 0; i < c.newer; ++i) items.push_back(UserMessage("f" + std::to_string(i), "x"));
    EXPECT_EQ(matchesRecentMessages(items, c.query), c.matched) << c.name;
  }
}

}  // namespace
}  // namespace transcript

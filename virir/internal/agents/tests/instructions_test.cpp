#include "virir/internal/agents/instructions.h"

#include <date/date.h>
#include <date/tz.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "virir/core/grpc/status_error.h"

namespace agents {
namespace {

TEST(InstructionsTest, AppendInstructionJoinsTrimmedTexts) {
  EXPECT_EQ(AppendInstruction("  a \n", "\n b "), "a\n\nb");
  EXPECT_EQ(AppendInstruction(" ", " b "), "b");
  EXPECT_EQ(AppendInstruction(" a ", "  "), "a");
  EXPECT_EQ(AppendInstruction("", ""), "");
}

TEST(InstructionsTest, SkillsKeyJoinsIdsWithNul) {
  entities::Workflow workflow;
  workflow.ID = "wf";
  workflow.Skills = {{"d1"}, {"d2"}};
  EXPECT_EQ(workflowSkillsKey(workflow), std::string("wf\0d1\0d2", 8));
}

struct FakeDocuments {
  std::map<std::string, entities::Document> documents;
  std::map<std::string, int> reads;
  DocumentReader Reader() {
    return [this](const base::Context&, const std::string& id) -> base::Result<entities::Document> {
      ++reads[id];
      if (id == "broken") return base::Fail("failed to get document: connection refused");
      auto found = documents.find(id);
      if (found == documents.end()) {
        return std::unexpected(
            core::grpc::StatusError(grpc::Status(grpc::StatusCode::NOT_FOUND, "no document")));
      }
      return found->second;
    };
  }
};

entities::Document Doc(std::string title, std::string content) {
  entities::Document document;
  document.Title = std::move(title);
  document.Content = std::move(content);
  return document;
}

TEST(InstructionsTest, SkillsSection) {
  FakeDocuments docs;
  docs.documents["a"] = Doc(" Tone ", "\n Be brief. \n");
  docs.documents["b"] = Doc("  ", "Use metric units.");
  docs.documents["empty"] = Doc("Empty", " \n ");
  base::Context ctx;
  std::vector<std::string> printed;
  auto print = [&](std::string_view line) { printed.emplace_back(line); };

  auto section = buildWorkflowSkillsSection(ctx, docs.Reader(),
                                            {{"a"}, {" "}, {"gone"}, {"empty"}, {"b"}}, print);
  ASSERT_TRUE(section) << section.error().message();
  EXPECT_EQ(*section,
            "## Skills\n\nThe user added these instructions to this workflow; follow them "
            "whenever they apply.\n\n### Tone\n\nBe brief.\n\n### b\n\nUse metric units.");
  EXPECT_EQ(printed,
            (std::vector<std::string>{"Skipping workflow skill gone: document not found\n",
                                      "Skipping workflow skill empty: document is empty\n"}));

  printed.clear();
  auto none = buildWorkflowSkillsSection(ctx, docs.Reader(), {{"gone"}, {"empty"}}, print);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, "");

  auto failed = buildWorkflowSkillsSection(ctx, docs.Reader(), {{"a"}, {"broken"}}, print);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "load workflow skill document broken: failed to get document: connection refused");
}

struct PromptFixture {
  FakeDocuments docs;
  base::Context ctx;
  int skills_calls = 0;
  int note_calls = 0;
  InstructionSources sources;

  PromptFixture() {
    docs.documents["sys"] = Doc("", "  Item instruction. \n");
    docs.documents["voice"] = Doc("", "Speak plainly.");
    docs.documents["web"] = Doc("", "Cite pages.");
    docs.documents["blank"] = Doc("", " \n");
    sources.read_document = docs.Reader();
    sources.voice_streaming = true;
    sources.skills = [this](const base::Context&) -> base::Result<std::string> {
      ++skills_calls;
      return std::string("## Skills\n\nS");
    };
    sources.note = [this](const base::Context&) -> base::Result<std::string> {
      ++note_calls;
      return std::string("## Workflow Note\n\nN");
    };
    sources.routine = "## Routine Run\n\nR";
    sources.date_line = "Current date: D.";
  }
};

entities::OutputItem Item(entities::OutputItemPurpose purpose, std::string voice_doc) {
  entities::OutputItem item;
  item.Purpose = purpose;
  item.VoiceResponse = std::make_shared<entities::VoiceResponseConfig>();
  item.VoiceResponse->Enabled = true;
  item.VoiceResponse->InstructionDocumentID = std::move(voice_doc);
  return item;
}

entities::LLMConversation Conversation(std::string content, std::string web_doc,
                                       bool anthropic = false) {
  entities::LLMConversation conversation;
  conversation.Prompt = std::make_shared<entities::LLMPrompt>();
  conversation.Prompt->SystemPromptDocumentID = "sys";
  conversation.Prompt->SystemPromptContent = std::move(content);
  conversation.Model = std::make_shared<entities::LLMModel>();
  if (anthropic) {
    conversation.Model->AnthropicMetadata = std::make_shared<entities::AnthropicModelMetadata>();
    conversation.Model->AnthropicMetadata->UseWebSearch = true;
    conversation.Model->AnthropicMetadata->WebSearchInstructionDocID = std::move(web_doc);
  } else {
    conversation.Model->OpenAIMetadata = std::make_shared<entities::OpenAIModelMetadata>();
    conversation.Model->OpenAIMetadata->UseWebSearch = true;
    conversation.Model->OpenAIMetadata->WebSearchInstructionDocID = std::move(web_doc);
  }
  return conversation;
}

TEST(CompleteSystemPromptTest, SetupItemGetsDocumentsAndDateOnly) {
  PromptFixture fx;
  auto item = Item(entities::OutputItemPurpose::kSetup, " voice ");
  auto conversation = Conversation("", "web");
  ASSERT_TRUE(CompleteSystemPrompt(fx.ctx, &item, conversation, fx.sources));
  EXPECT_EQ(conversation.Prompt->SystemPromptContent,
            "Item instruction.\n\nSpeak plainly.\n\nCite pages.\n\nCurrent date: D.");
  EXPECT_EQ(fx.skills_calls + fx.note_calls, 0);
}

TEST(CompleteSystemPromptTest, DirectResponseHoldsEveryPartInOrder) {
  PromptFixture fx;
  fx.sources.voice_streaming = false;  // no voice instruction without streaming
  auto item = Item(entities::OutputItemPurpose::kDirectResponse, "voice");
  auto conversation = Conversation("  Given content. ", "web");
  ASSERT_TRUE(CompleteSystemPrompt(fx.ctx, &item, conversation, fx.sources));
  const std::string expected =
      "Given content.\n\nCite pages.\n\n## Skills\n\nS\n\n## Workflow Note\n\nN\n\n" +
      std::string(kOtherSessionsInstruction) + "\n\n" + std::string(kRemindersInstruction) +
      "\n\n## Routine Run\n\nR\n\nCurrent date: D.";
  EXPECT_EQ(conversation.Prompt->SystemPromptContent, expected);
  EXPECT_EQ(fx.docs.reads.count("sys"), 0u);  // the existing content is the base
  EXPECT_EQ(fx.docs.reads.count("voice"), 0u);
}

TEST(CompleteSystemPromptTest, WebSearchOnAnAnthropicModelAddsNothing) {
  PromptFixture fx;
  auto item = Item(entities::OutputItemPurpose::kSetup, "");
  auto conversation = Conversation("", "web", /*anthropic=*/true);
  ASSERT_TRUE(CompleteSystemPrompt(fx.ctx, &item, conversation, fx.sources));
  EXPECT_EQ(conversation.Prompt->SystemPromptContent, "Item instruction.\n\nCurrent date: D.");
  EXPECT_EQ(fx.docs.reads.count("web"), 0u);
}

TEST(CompleteSystemPromptTest, Failures) {
  struct Case {
    const char* name;
    std::string system_doc;
    std::string voice_doc;
    std::string web_doc;
    bool skills_fail;
    std::string error;
  } cases[] = {
      {"output document", "gone", "", "", false,
       "load output instruction document: rpc error: code = NotFound desc = no document"},
      {"voice document", "sys", "broken", "", false,
       "load workflow voice instruction document: failed to get document: connection refused"},
      {"web search document blank", "sys", "", "blank", false,
       "workflow web search instruction document is empty"},
      {"skills", "sys", "", "", true, "load workflow skill document x: boom"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PromptFixture fx;
    if (c.skills_fail) {
      fx.sources.skills = [](const base::Context&) -> base::Result<std::string> {
        return base::Fail("load workflow skill document x: boom");
      };
    }
    auto item = Item(entities::OutputItemPurpose::kDirectResponse, c.voice_doc);
    auto conversation = Conversation("", c.web_doc);
    conversation.Prompt->SystemPromptDocumentID = c.system_doc;
    auto result = CompleteSystemPrompt(fx.ctx, &item, conversation, fx.sources);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.error);
    EXPECT_EQ(conversation.Prompt->SystemPromptContent, "");
  }
}

TEST(CompleteSystemPromptTest, NoPromptIsLeftAlone) {
  PromptFixture fx;
  entities::LLMConversation conversation;
  auto item = Item(entities::OutputItemPurpose::kDirectResponse, "voice");
  EXPECT_TRUE(CompleteSystemPrompt(fx.ctx, &item, conversation, fx.sources));
  EXPECT_EQ(conversation.Prompt, nullptr);
}

TEST(InstructionsTest, CurrentDateLine) {
  using namespace std::chrono;
  const auto at = [](int y, unsigned m, unsigned d, int h) {
    return date::sys_days{date::year{y} / date::month{m} / date::day{d}} + hours{h};
  };
  struct Case {
    const char* zone;
    system_clock::time_point now;
    std::string want;
  } cases[] = {
      {"Europe/Berlin", at(2026, 3, 3, 12),
       "Current date: Tuesday, March 3, 2026 (CET, UTC+01:00)."},
      {"Europe/Berlin", at(2026, 7, 14, 23),  // past midnight local time
       "Current date: Wednesday, July 15, 2026 (CEST, UTC+02:00)."},
      {"America/New_York", at(2026, 1, 1, 3),
       "Current date: Wednesday, December 31, 2025 (EST, UTC-05:00)."},
      {"Asia/Kolkata", at(2026, 3, 3, 0), "Current date: Tuesday, March 3, 2026 (IST, UTC+05:30)."},
      {"UTC", at(2026, 3, 3, 0), "Current date: Tuesday, March 3, 2026 (UTC, UTC+00:00)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    EXPECT_EQ(currentDateInstruction(c.now, date::locate_zone(c.zone)), c.want);
  }
}

}  // namespace
}  // namespace agents

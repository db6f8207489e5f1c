#include "virir/internal/agents/llms/manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "virir/internal/config/config.h"
#include "virir/internal/entities/content.h"
#include "virir/internal/entities/model.h"

namespace llms {
namespace {

class FakeSession : public LLMSessionInfo {
 public:
  std::string GetCurrentHistoryId() const override { return "history-1"; }
  std::string GetLLMWorkingDirectory() const override { return ""; }
  std::vector<entities::ChatMessage> GetSessionStepMessages() const override { return messages; }
  void AppendSessionStepMessages(std::vector<entities::ChatMessage> added) override {
    messages.insert(messages.end(), added.begin(), added.end());
  }
  base::Result<void> RegisterTemporaryPath(std::string_view) override { return {}; }

  std::vector<entities::ChatMessage> messages;
};

entities::Ref<entities::LLMModel> CatalogueModel(const std::string& provider,
                                                 const std::string& name) {
  auto model = std::make_shared<entities::LLMModel>();
  model->Model = std::make_shared<entities::Model>();
  model->Model->Provider = provider;
  model->Model->RawModelName = name;
  return model;
}

entities::LLMConversation Conversation(entities::Ref<entities::LLMModel> model, bool pdf = false) {
  entities::LLMConversation conversation;
  conversation.ID = "conversation-1";
  conversation.Prompt = std::make_shared<entities::LLMPrompt>();
  conversation.Prompt->Prompt = "hello";
  if (pdf) {
    auto part = std::make_shared<entities::ContentPart>();
    part->Attachment = std::make_shared<entities::AttachmentPart>();
    part->Attachment->Kind = entities::ContentKind::kFile;
    part->Attachment->MimeType = "application/pdf";
    conversation.Prompt->MultimodalContent = std::make_shared<entities::MultimodalContent>();
    conversation.Prompt->MultimodalContent->Parts.push_back(part);
  }
  conversation.Model = std::move(model);
  return conversation;
}

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.messages.resize(3);
    manager_ = NewLLMManager(base::Context(), config_, &session_, nullptr, nullptr, nullptr);
  }

  config::Config config_;
  FakeSession session_;
  std::unique_ptr<LLMManager> manager_;
};

TEST_F(ManagerTest, ConversationsWithoutPromptOrModelAreRefusedUnchanged) {
  entities::LLMConversation no_model = Conversation(nullptr);
  entities::LLMConversation no_prompt = Conversation(CatalogueModel("anthropic", "claude"));
  no_prompt.Prompt = nullptr;
  for (entities::LLMConversation* conversation : {&no_model, &no_prompt}) {
    for (const base::Result<void>& result :
         {manager_->SendPrompt(base::Context(), *conversation, nullptr),
          manager_->SendPromptWithMessages(base::Context(), {}, *conversation, nullptr),
          manager_->Prepare(base::Context(), *conversation)}) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message(), "conversation must have prompt and model set");
    }
  }
  EXPECT_EQ(no_model.Prompt->PreviousMessagesCount, 0);
}

TEST_F(ManagerTest, SendsCountTheEarlierMessagesAndGateAttachments) {
  struct Case {
    std::string provider;
    bool pdf;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"anthropic", false, "unsupported model provider: anthropic"},
      {"anthropic", true, "unsupported model provider: anthropic"},
      {"openrouter", true, "unsupported model provider: openrouter"},
      {"groq", true,
       "groq models can't read PDF attachments; choose an Anthropic, OpenAI, Google or "
       "OpenRouter model"},
      {"mystery", false, "unsupported model provider: mystery"},
  };
  for (const Case& c : cases) {
    entities::LLMConversation conversation = Conversation(CatalogueModel(c.provider, "m"), c.pdf);
    base::Result<void> sent = manager_->SendPrompt(base::Context(), conversation, nullptr);
    ASSERT_FALSE(sent) << c.provider;
    EXPECT_EQ(sent.error().message(), c.error);
    EXPECT_EQ(conversation.Prompt->PreviousMessagesCount, 3) << c.provider;
    EXPECT_EQ(conversation.Status, "");  // no client ran
  }
  entities::LLMConversation conversation = Conversation(CatalogueModel("anthropic", "m"));
  ASSERT_FALSE(manager_->SendPromptWithMessages(base::Context(), {{}, {}}, conversation, nullptr));
  EXPECT_EQ(conversation.Prompt->PreviousMessagesCount, 2);
  EXPECT_TRUE(manager_->Prepare(base::Context(), conversation));
  manager_->Close();
  manager_->Close();
}

TEST(ConversationProviderTest, ParametersFirstThenTheCatalogue) {
  entities::Ref<entities::LLMModel> with_metadata = CatalogueModel("anthropic", "claude");
  with_metadata->OpenAIMetadata = std::make_shared<entities::OpenAIModelMetadata>();
  with_metadata->OpenAIMetadata->RawModelName = "gpt";
  const std::vector<std::pair<entities::Ref<entities::LLMModel>, std::string>> cases = {
      {with_metadata, "openai"},
      {CatalogueModel("claude-cli", "opus"), "claude-cli"},
      {CatalogueModel("xai", "grok"), "xai"},
      {std::make_shared<entities::LLMModel>(), ""},
      {nullptr, ""},
  };
  for (const auto& [model, provider] : cases) {
    EXPECT_EQ(ConversationProvider(Conversation(model)), provider);
  }
}

TEST(SavedContextMessagesTest, RolesAndFormatAreMapped) {
  std::vector<entities::ChatMessage> messages(3);
  messages[0].Role = "user";
  messages[0].Content = "question";
  messages[1].Role = "virir";
  messages[1].FormatType = "MARKDOWN";
  messages[2].Role = "system";
  messages[2].OpenAIModel = "gpt";
  const std::vector<entities::LLMChatMessage> saved = SavedContextMessages(messages);
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0].Role, "USER");
  EXPECT_EQ(saved[0].Content, "question");
  EXPECT_EQ(saved[0].FormatType, "TEXT");
  EXPECT_EQ(saved[1].Role, "VIRIR");
  EXPECT_EQ(saved[1].FormatType, "MARKDOWN");
  EXPECT_EQ(saved[2].Role, "UNSPECIFIED");
}

}  // namespace
}  // namespace llms

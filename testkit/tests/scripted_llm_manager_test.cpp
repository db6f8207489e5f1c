#include "testkit/scripted_llm_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace testkit {
namespace {

entities::LLMConversation Conversation(const std::string& prompt) {
  entities::LLMConversation conversation;
  conversation.ID = "c-" + prompt;
  conversation.Prompt = std::make_shared<entities::LLMPrompt>();
  conversation.Prompt->Prompt = prompt;
  conversation.Model = std::make_shared<entities::LLMModel>();
  conversation.Model->Model = std::make_shared<entities::Model>();
  conversation.Model->Model->Provider = "anthropic";
  return conversation;
}

TEST(ScriptedLLMManagerTest, RepliesInOrderStreamsDeltasAndRecordsCalls) {
  ScriptedLLMManager manager;
  ScriptedLLMManager::Reply streamed;
  streamed.deltas = {{providers::StreamDeltaType::Thinking, "hm", nullptr},
                     {providers::StreamDeltaType::Text, "Hel", nullptr},
                     {providers::StreamDeltaType::Text, "lo", nullptr}};
  streamed.text = "Hello";
  manager.AddReply(streamed);
  ScriptedLLMManager::Reply failing;
  failing.error = base::Error("Anthropic stream failed: overloaded");
  manager.AddReply(failing);

  std::string text;
  entities::LLMConversation first = Conversation("one");
  ASSERT_TRUE(manager.SendPromptWithMessages(base::Context(), {{}, {}}, first,
                                             [&](const providers::StreamDelta& delta) {
                                               if (delta.Type == providers::StreamDeltaType::Text)
                                                 text += delta.Text;
                                             }));
  EXPECT_EQ(text, "Hello");
  ASSERT_TRUE(first.Response);
  EXPECT_EQ(first.Response->Response, "Hello");
  EXPECT_EQ(first.Prompt->PreviousMessagesCount, 2);

  // The last reply repeats, from several threads at once.
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&manager] {
      entities::LLMConversation conversation = Conversation("again");
      base::Result<void> sent = manager.SendPrompt(base::Context(), conversation, nullptr);
      EXPECT_FALSE(sent);
      EXPECT_EQ(conversation.Status, "PROVIDER_API_ERROR");
      EXPECT_EQ(conversation.ErrorMessage, "Anthropic stream failed: overloaded");
    });
  }
  for (std::thread& thread : threads) thread.join();

  const std::vector<ScriptedLLMManager::Call> calls = manager.calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].kind, ScriptedLLMManager::CallKind::kSendPromptWithMessages);
  EXPECT_EQ(calls[0].prompt, "one");
  EXPECT_EQ(calls[0].provider, "anthropic");
  EXPECT_EQ(calls[0].messages.size(), 2u);

  entities::LLMConversation no_model = Conversation("x");
  no_model.Model = nullptr;
  EXPECT_FALSE(manager.SendPrompt(base::Context(), no_model, nullptr));
  EXPECT_EQ(manager.calls().size(), 5u);
}

TEST(ScriptedLLMManagerTest, ServesItsCatalogueToLoadModels) {
  ScriptedLLMManager manager;
  entities::Model gpt;
  gpt.ID = "gpt";
  manager.SetCatalogue({gpt});
  manager.SetLocalModels(std::vector<llms::LocalModel>{{"llama", "llama3"}});
  base::Result<std::vector<entities::Model>> models =
      llms::LoadModels(base::Context(), manager.catalogue(), &manager);
  ASSERT_TRUE(models);
  ASSERT_EQ(models->size(), 2u);
  EXPECT_EQ((*models)[1].ID, "ollama:llama3");
}

}  // namespace
}  // namespace testkit

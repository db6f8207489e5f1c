#include "virir/internal/agents/llms/manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "llm/v1/llm_api.pb.h"
#include "testkit/fake_api_server.h"
#include "testkit/fake_http_server.h"
#include "virir/internal/agents/llms/chatgpt_subscription.h"
#include "virir/internal/agents/llms/models.h"
#include "virir/internal/config/config.h"
#include "virir/internal/config/line_reader.h"
#include "virir/internal/config/tests/pipes.h"
#include "virir/internal/entities/content.h"
#include "virir/internal/entities/model.h"
#include "virir/internal/networking/zeru/conversations_service.h"

namespace llms {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kCreatePreviousMessages =
    "/llm.v1.LLMConversationAPI/CreatePreviousMessages";

// What happened, in order, across the session and the server.
class Events {
 public:
  void Add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> events_;
};

class FakeSession : public LLMSessionInfo {
 public:
  explicit FakeSession(Events& events) : events_(events) {}
  std::string GetCurrentHistoryId() const override { return ""; }
  // Asked just before a CLI client is called.
  std::string GetLLMWorkingDirectory() const override {
    events_.Add("client");
    return "/work/repo";
  }
  std::vector<entities::ChatMessage> GetSessionStepMessages() const override { return messages; }
  void AppendSessionStepMessages(std::vector<entities::ChatMessage> added) override {
    messages.insert(messages.end(), added.begin(), added.end());
  }
  base::Result<void> RegisterTemporaryPath(std::string_view) override { return {}; }

  std::vector<entities::ChatMessage> messages;

 private:
  Events& events_;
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

// The Codex client of a configuration without a Codex path.
constexpr std::string_view kCodexNotConnected =
    "Codex is not connected. Open Direri AI Providers → Codex → Set up";
// What the Gemini client answers a conversation without Gemini settings.
constexpr std::string_view kGeminiNoMetadata =
    "invalid Gemini request: missing conversation, prompt, model, or Gemini metadata";
// What the Claude Code client answers without a configured CLI.
constexpr std::string_view kClaudeNotEnabled =
    "Claude Code is not enabled. Open Direri API Keys → Claude Code → Setup";
// Likewise the Antigravity client.
constexpr std::string_view kAntigravityNotConnected =
    "Antigravity is not connected. Open Direri AI Providers → Antigravity → Set up";

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Handle(kCreatePreviousMessages, [this](const google::protobuf::Message& request,
                                                   google::protobuf::Message&) {
      const auto& create = static_cast<const llm::v1::CreatePreviousMessagesRequest&>(request);
      events_.Add("save " + create.conversation_id() + " " +
                  std::to_string(create.previous_messages_size()));
      return grpc::Status::OK;
    });
    session_.messages.resize(3);
    session_.messages[0].Role = "user";
    manager_ = Make(config_);
  }

  std::unique_ptr<LLMManager> Make(const config::Config& config,
                                   const base::Context& ctx = base::Context(),
                                   zeru::ConversationsService* conversations = nullptr) {
    base::Result<std::unique_ptr<LLMManager>> made =
        NewLLMManager(ctx, config, &session_, nullptr,
                      conversations != nullptr ? conversations : &conversations_, nullptr);
    EXPECT_TRUE(made) << made.error().message();
    return made ? std::move(*made) : nullptr;
  }

  testkit::FakeApiServer server_;
  zeru::ConversationsService conversations_{
      server_.Connect(),
      std::make_shared<zeru::AccessToken>(std::string(testkit::FakeApiServer::kToken))};
  Events events_;
  FakeSession session_{events_};
  config::Config config_;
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
  EXPECT_TRUE(events_.Take().empty());
}

TEST_F(ManagerTest, EachProviderIdReachesItsClientAfterTheContextIsSaved) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"xai", "Grok request needs a prompt and Grok model settings"},
      {"groq", "Groq request needs a prompt and Groq model settings"},
      {"google", std::string(kGeminiNoMetadata)},
      // A blank model name fails before the local server is asked.
      {"ollama", "Ollama model name is empty"},
      {"deepseek", "DeepSeek request needs a prompt and DeepSeek model settings"},
      {"fireworks", "Fireworks request needs a prompt and Fireworks model settings"},
      {"openrouter", "OpenRouter model metadata is required"},
      {"claude-cli", std::string(kClaudeNotEnabled)},
      {"codex-cli", std::string(kCodexNotConnected)},
      {"antigravity-cli", std::string(kAntigravityNotConnected)},
  };
  for (const auto& [provider, error] : cases) {
    entities::LLMConversation conversation =
        Conversation(CatalogueModel(provider, provider == "ollama" ? " " : "m"));
    conversation.Status = "UNSPECIFIED";
    base::Result<void> sent = manager_->SendPrompt(base::Context(), conversation, nullptr);
    ASSERT_FALSE(sent) << provider;
    EXPECT_EQ(sent.error().message(), error);
    EXPECT_EQ(conversation.Prompt->PreviousMessagesCount, 3);
    EXPECT_EQ(conversation.Status, "PROVIDER_API_ERROR") << provider;
    EXPECT_EQ(conversation.ErrorMessage, error);
    EXPECT_GT(conversation.UpdatedAt, 1'700'000'000) << provider;
    std::vector<std::string> expected = {"save conversation-1 3"};
    // The CLI clients get the working directory, asked after the save.
    if (provider.ends_with("-cli")) expected.push_back("client");
    EXPECT_EQ(events_.Take(), expected) << provider;
  }
}

TEST_F(ManagerTest, PDFsReachOnlyProvidersThatReadThem) {
  entities::LLMConversation groq = Conversation(CatalogueModel("groq", "llama"), true);
  base::Result<void> refused = manager_->SendPrompt(base::Context(), groq, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "groq models can't read PDF attachments; choose an Anthropic, OpenAI, Google or "
            "OpenRouter model");
  EXPECT_EQ(groq.Prompt->PreviousMessagesCount, 3);
  EXPECT_EQ(groq.Status, "");
  EXPECT_EQ(groq.UpdatedAt, 0);
  EXPECT_TRUE(events_.Take().empty());  // nothing saved

  for (const std::string provider : {"claude-cli", "openrouter"}) {
    entities::LLMConversation conversation = Conversation(CatalogueModel(provider, "m"), true);
    base::Result<void> sent = manager_->SendPrompt(base::Context(), conversation, nullptr);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().message().find("PDF"), std::string::npos) << sent.error().message();
    EXPECT_EQ(conversation.Status, "PROVIDER_API_ERROR");
    EXPECT_FALSE(events_.Take().empty());
  }
}

TEST_F(ManagerTest, AnUnknownProviderIsRefusedAfterTheSaveWithItsStatusKept) {
  entities::LLMConversation conversation = Conversation(CatalogueModel("mistral", "large"));
  conversation.Status = "SUCCESS";
  base::Result<void> sent =
      manager_->SendPromptWithMessages(base::Context(), {}, conversation, nullptr);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message(), "unsupported model provider: mistral");
  EXPECT_EQ(conversation.Status, "SUCCESS");
  EXPECT_EQ(conversation.ErrorMessage, "");
  EXPECT_EQ(conversation.UpdatedAt, 0);
  // An empty list saves an empty context.
  EXPECT_EQ(conversation.Prompt->PreviousMessagesCount, 0);
  EXPECT_EQ(events_.Take(), std::vector<std::string>{"save conversation-1 0"});
}

TEST_F(ManagerTest, AFailedSaveOrNoConversationsServiceNeverStopsTheCall) {
  server_.Reset(kCreatePreviousMessages);
  server_.Fail(kCreatePreviousMessages, grpc::StatusCode::UNAVAILABLE, "down");
  entities::LLMConversation conversation = Conversation(CatalogueModel("claude-cli", "opus"));
  base::Result<void> sent = manager_->SendPrompt(base::Context(), conversation, nullptr);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message(), kClaudeNotEnabled);
  EXPECT_EQ(events_.Take(), std::vector<std::string>{"client"});

  base::Result<std::unique_ptr<LLMManager>> unsaved =
      NewLLMManager(base::Context(), config_, &session_, nullptr, nullptr, nullptr);
  ASSERT_TRUE(unsaved);
  const std::size_t calls = server_.Calls().size();
  conversation = Conversation(CatalogueModel("codex-cli", "gpt"));
  sent = (*unsaved)->SendPrompt(base::Context(), conversation, nullptr);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message(), kCodexNotConnected);
  EXPECT_EQ(conversation.Status, "PROVIDER_API_ERROR");
  EXPECT_EQ(server_.Calls().size(), calls);
  EXPECT_EQ(events_.Take(), std::vector<std::string>{"client"});
}

TEST_F(ManagerTest, PrepareWarmsTheCLIClientsAndNothingElse) {
  for (const std::string provider : {"groq", "xai", "mistral"}) {
    entities::LLMConversation conversation = Conversation(CatalogueModel(provider, "m"));
    EXPECT_TRUE(manager_->Prepare(base::Context(), conversation)) << provider;
  }
  // The CLI clients start their CLI ahead of the first request, and so need one configured.
  for (const auto& [provider, error] :
       {std::pair{"codex-cli", kCodexNotConnected}, std::pair{"claude-cli", kClaudeNotEnabled},
        std::pair{"antigravity-cli", kAntigravityNotConnected}}) {
    entities::LLMConversation conversation = Conversation(CatalogueModel(provider, "m"));
    base::Result<void> prepared = manager_->Prepare(base::Context(), conversation);
    ASSERT_FALSE(prepared) << provider;
    EXPECT_EQ(prepared.error().message(), error);
  }
  manager_->Close();
  manager_->Close();
  for (const std::string provider : {"claude-cli", "codex-cli", "antigravity-cli"}) {
    entities::LLMConversation conversation = Conversation(CatalogueModel(provider, "m"));
    base::Result<void> prepared = manager_->Prepare(base::Context(), conversation);
    ASSERT_FALSE(prepared) << provider;
    EXPECT_TRUE(prepared.error().Is(base::kCanceled)) << prepared.error().message();
  }
}

TEST_F(ManagerTest, EndingTheConstructionContextClosesTheCLIClients) {
  auto [ctx, cancel] = base::Context().WithCancel();
  std::unique_ptr<LLMManager> manager = Make(config_, ctx);
  ASSERT_TRUE(manager);
  // A request's own cancellation does not end the clients.
  auto [request, cancel_request] = base::Context().WithCancel();
  cancel_request();
  entities::LLMConversation conversation = Conversation(CatalogueModel("claude-cli", "opus"));
  base::Result<void> early = manager->Prepare(request, conversation);
  ASSERT_FALSE(early);  // no CLI configured, but the client is still open
  EXPECT_EQ(early.error().message(), kClaudeNotEnabled);

  cancel();
  for (const std::string provider : {"claude-cli", "codex-cli", "antigravity-cli"}) {
    conversation = Conversation(CatalogueModel(provider, "m"));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    base::Result<void> prepared = manager->Prepare(base::Context(), conversation);
    // (A client that cannot start fails with its own error until it is closed.)
    while ((prepared || !prepared.error().Is(base::kCanceled)) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
      prepared = manager->Prepare(base::Context(), conversation);
    }
    ASSERT_FALSE(prepared) << provider;
    EXPECT_TRUE(prepared.error().Is(base::kCanceled));
    base::Result<void> sent = manager->SendPrompt(base::Context(), conversation, nullptr);
    ASSERT_FALSE(sent);
    EXPECT_TRUE(sent.error().Is(base::kCanceled)) << sent.error().message();
  }
  manager->Close();
  manager->Close();
}

TEST_F(ManagerTest, ABlankGeminiKeyNeedsTheGoogleSignIn) {
  config::Config config;
  config.GeminiAPIKey = " \n";
  base::Result<std::unique_ptr<LLMManager>> refused =
      NewLLMManager(base::Context(), config, &session_, nullptr, nullptr, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "failed to create Gemini API key client: Gemini API key is blank");

  config.GeminiOAuth = std::make_shared<config::GeminiOAuthCredentials>();
  config.GeminiOAuth->AccessToken = "token";
  config.GeminiOAuth->ProjectID = " ";  // not configured
  EXPECT_FALSE(NewLLMManager(base::Context(), config, &session_, nullptr, nullptr, nullptr));
  config.GeminiOAuth->ProjectID = "project";
  base::Result<std::unique_ptr<LLMManager>> made =
      NewLLMManager(base::Context(), config, &session_, nullptr, nullptr, nullptr);
  ASSERT_TRUE(made) << made.error().message();
  entities::LLMConversation conversation = Conversation(CatalogueModel("google", "gemini"));
  base::Result<void> sent = (*made)->SendPrompt(base::Context(), conversation, nullptr);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message(), kGeminiNoMetadata);
}

TEST_F(ManagerTest, LoadModelsListsTheLocalOllamaModels) {
  testkit::FakeHttpServer ollama;
  ollama.Serve("/api/tags", R"({"models": [
      {"name": "Llama 3", "model": " llama3:8b "},
      {"name": " qwen ", "model": "  "},
      {"name": " ", "model": ""},
      {"name": "", "model": "phi"}]})",
               "application/json");
  config::Config config;
  config.OllamaBaseURL = ollama.Url("/");
  std::unique_ptr<LLMManager> manager = Make(config);
  ASSERT_TRUE(manager);
  entities::Model server_model;
  server_model.ID = "openai/gpt";
  server_model.Provider = "openai";
  const CatalogueSource catalogue = [&](const base::Context&) {
    return base::Result<std::vector<entities::Model>>(std::vector{server_model});
  };
  base::Result<std::vector<entities::Model>> models =
      LoadModels(base::Context(), catalogue, manager.get());
  ASSERT_TRUE(models) << models.error().message();
  std::vector<std::vector<std::string>> listed;
  for (const entities::Model& model : *models) {
    listed.push_back({model.ID, model.Name, model.Provider, model.RawModelName});
  }
  EXPECT_EQ(listed, (std::vector<std::vector<std::string>>{
                        {"openai/gpt", "", "openai", ""},
                        {"ollama:llama3:8b", "Llama 3", "ollama", "llama3:8b"},
                        {"ollama:qwen", "qwen", "ollama", "qwen"},
                        {"ollama:phi", "phi", "ollama", "phi"},
                    }));

  std::string down;
  {
    testkit::FakeHttpServer gone;
    down = gone.Url("");
  }
  config.OllamaBaseURL = down;
  manager = Make(config);
  std::FILE* output = std::tmpfile();
  models = LoadModels(base::Context(), catalogue, manager.get(), output);
  ASSERT_TRUE(models);
  ASSERT_EQ(models->size(), 1u);
  EXPECT_EQ((*models)[0].ID, "openai/gpt");
  std::rewind(output);
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, output), nullptr);
  EXPECT_EQ(
      std::string(line).rfind("Ollama model discovery skipped: connect to Ollama at " + down, 0),
      0u)
      << line;
  std::fclose(output);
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

TEST(ChatGPTSubscriptionTokenTest, AsksTheDesktopApp) {
  std::signal(SIGPIPE, SIG_IGN);
  config::CredentialChannel closed;
  base::Result<providers::SubscriptionToken> refused =
      requestChatGPTSubscriptionToken(base::Context(), closed);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(config::ErrNotLaunchedByApp)) << refused.error().message();

  config_test::Pipe output;
  config_test::Pipe input;
  config::CredentialChannel channel(output.write_fd());
  channel.Listen(config::LineReader(input.ReleaseRead()));
  auto token = std::async(std::launch::async, [&] {
    return requestChatGPTSubscriptionToken(base::Context(), channel);
  });
  EXPECT_EQ(output.NextLine(), "@@direri-credential-request openAIChatGPTOAuth");
  ASSERT_TRUE(input.Write(
      R"({"request":"openAIChatGPTOAuth","openAIChatGPTOAuth":{"accessToken":"fresh","expiresAt":"2026-12-18T00:00:00Z"}})"
      "\n"));
  base::Result<providers::SubscriptionToken> answered = token.get();
  ASSERT_TRUE(answered) << answered.error().message();
  EXPECT_EQ(answered->access_token, "fresh");
  EXPECT_EQ(answered->expires_at, "2026-12-18T00:00:00Z");
}

}  // namespace
}  // namespace llms

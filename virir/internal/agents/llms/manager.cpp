#include "virir/internal/agents/llms/manager.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "base/task_group.h"
#include "virir/core/log/standard.h"
#include "virir/internal/agents/llms/chatgpt_subscription.h"
#include "virir/internal/agents/llms/providers/anthropic.h"
#include "virir/internal/agents/llms/providers/antigravity_cli.h"
#include "virir/internal/agents/llms/providers/claude_cli.h"
#include "virir/internal/agents/llms/providers/codex_cli.h"
#include "virir/internal/agents/llms/providers/gemini.h"
#include "virir/internal/agents/llms/providers/key_clients.h"
#include "virir/internal/agents/llms/providers/openai.h"
#include "virir/internal/agents/llms/providers/openrouter.h"
#include "virir/internal/config/config.h"
#include "virir/internal/entities/content.h"
#include "virir/internal/entities/model.h"
#include "virir/internal/entities/time.h"
#include "virir/internal/media/resolver.h"
#include "virir/internal/networking/zeru/conversations_service.h"

namespace llms {

namespace {

// The providers whose models read PDF attachments.
constexpr std::array<std::string_view, 5> kPDFProviders = {
    entities::kProviderGoogle, entities::kProviderOpenAI, entities::kProviderAnthropic,
    entities::kProviderClaudeCLI, entities::kProviderOpenRouter};

// The clients, in the order the manager holds them.
struct Clients {
  std::unique_ptr<providers::ClaudeCLIProvider> claude_cli;
  std::unique_ptr<providers::CodexCLIProvider> codex_cli;
  std::unique_ptr<providers::AntigravityCLIProvider> antigravity_cli;
  std::unique_ptr<providers::GeminiProvider> gemini;
  std::unique_ptr<providers::AnthropicProvider> anthropic;
  std::unique_ptr<providers::OpenAIProvider> openai;
  std::unique_ptr<providers::GrokProvider> grok;
  std::unique_ptr<providers::GroqProvider> groq;
  std::unique_ptr<providers::DeepSeekProvider> deepseek;
  std::unique_ptr<providers::FireworksProvider> fireworks;
  std::unique_ptr<providers::OpenRouterProvider> openrouter;
  std::unique_ptr<providers::OllamaProvider> ollama;
};

class Manager final : public LLMManager {
 public:
  Manager(Clients clients, LLMSessionInfo* session, zeru::DocumentsService* documents,
          zeru::ConversationsService* conversations, zeru::MediaService* media)
      : clients_(std::move(clients)),
        session_(session),
        documents_(documents),
        conversations_(conversations),
        media_(media) {}

  // Starts the task that closes the stateful clients once `ctx` ends (or the manager goes).
  bool StartClosingTask(const base::Context& ctx) {
    return closer_.TryStart(ctx, [this](const base::Context& task) {
      std::mutex mutex;
      std::condition_variable never;
      std::unique_lock lock(mutex);
      task.Wait(never, lock, [] { return false; });
      lock.unlock();
      CloseClients();
    });
  }

  base::Result<void> SendPrompt(const base::Context& ctx, entities::LLMConversation& conversation,
                                const providers::DeltaCallback& on_delta) override {
    if (!conversation.Prompt || !conversation.Model) {
      return base::Fail(std::string(kPromptAndModelRequired));
    }
    const std::vector<entities::ChatMessage> messages = session_ != nullptr
                                                            ? session_->GetSessionStepMessages()
                                                            : std::vector<entities::ChatMessage>();
    return Send(ctx, messages, conversation, on_delta);
  }

  base::Result<void> SendPromptWithMessages(const base::Context& ctx,
                                            const std::vector<entities::ChatMessage>& messages,
                                            entities::LLMConversation& conversation,
                                            const providers::DeltaCallback& on_delta) override {
    return Send(ctx, messages, conversation, on_delta);
  }

  base::Result<void> Prepare(const base::Context& ctx,
                             entities::LLMConversation& conversation) override {
    if (!conversation.Prompt || !conversation.Model) {
      return base::Fail(std::string(kPromptAndModelRequired));
    }
    const std::string provider = ConversationProvider(conversation);
    if (provider == entities::kProviderOpenAI) {
      return clients_.openai->Prepare(ctx, conversation);
    }
    if (providers::CLIProvider* cli = CLIClient(provider)) {
      return cli->Prepare(ctx, conversation, documents_, WorkingDirectory());
    }
    return {};
  }

  void Close() override { CloseClients(); }

  base::Result<std::vector<LocalModel>> GetOllamaModels(const base::Context& ctx) override {
    return clients_.ollama->GetModels(ctx);
  }

 private:
  providers::CLIProvider* CLIClient(std::string_view provider) const {
    if (provider == entities::kProviderClaudeCLI) return clients_.claude_cli.get();
    if (provider == entities::kProviderCodexCLI) return clients_.codex_cli.get();
    if (provider == entities::kProviderAntigravityCLI) return clients_.antigravity_cli.get();
    return nullptr;
  }

  // Claude Code, Codex, Antigravity, then OpenAI; each is safe to close again.
  void CloseClients() {
    clients_.claude_cli->Close();
    clients_.codex_cli->Close();
    clients_.antigravity_cli->Close();
    clients_.openai->Close();
  }

  std::string WorkingDirectory() const {
    return session_ != nullptr ? session_->GetLLMWorkingDirectory() : std::string();
  }

  base::Result<void> Send(const base::Context& ctx,
                          const std::vector<entities::ChatMessage>& messages,
                          entities::LLMConversation& conversation,
                          const providers::DeltaCallback& on_delta) {
    if (!conversation.Prompt || !conversation.Model) {
      return base::Fail(std::string(kPromptAndModelRequired));
    }
    conversation.Prompt->PreviousMessagesCount = static_cast<std::int32_t>(messages.size());
    const std::string provider = ConversationProvider(conversation);
    if (!entities::MultimodalContent::PDFParts(conversation.Prompt->MultimodalContent.get())
             .empty() &&
        std::find(kPDFProviders.begin(), kPDFProviders.end(), provider) == kPDFProviders.end()) {
      return base::Fail(provider +
                        " models can't read PDF attachments; choose an Anthropic, OpenAI, Google "
                        "or OpenRouter model");
    }
    if (conversations_ != nullptr) {
      const std::string history = session_ != nullptr ? session_->GetCurrentHistoryId() : "";
      if (base::Result<void> saved = conversations_->SaveContext(ctx, history, conversation.ID,
                                                                 SavedContextMessages(messages));
          !saved) {
        core::log::Print("[LLM] failed to save the previous messages of conversation " +
                         conversation.ID + ": " + saved.error().message());
      }
    }
    media::Resolver resolver(media_);
    std::optional<base::Result<void>> result =
        Call(ctx, provider, messages, conversation, on_delta, resolver);
    if (!result) return base::Fail("unsupported model provider: " + provider);
    if (!*result) {
      conversation.Status = std::string(entities::kResponseStatusProviderAPIError);
      conversation.ErrorMessage = result->error().message();
    }
    conversation.UpdatedAt = entities::Time::Now().UnixSeconds();
    return *result;
  }

  // The client of `provider` with the arguments it takes; none for an id outside the table.
  std::optional<base::Result<void>> Call(const base::Context& ctx, std::string_view provider,
                                         const std::vector<entities::ChatMessage>& messages,
                                         entities::LLMConversation& conversation,
                                         const providers::DeltaCallback& on_delta,
                                         media::Resolver& resolver) {
    zeru::DocumentsService* documents = documents_;
    if (provider == entities::kProviderXAI) {
      return clients_.grok->HandleGrokRequest(ctx, messages, conversation, documents, &resolver);
    }
    if (provider == entities::kProviderGroq) {
      return clients_.groq->HandleGroqRequest(ctx, messages, conversation, documents);
    }
    if (provider == entities::kProviderGoogle) {
      return clients_.gemini->HandleGeminiRequestWithStreaming(
          ctx, messages, conversation, documents, on_delta, &resolver, media_);
    }
    if (provider == entities::kProviderOllama) {
      return clients_.ollama->HandleOllamaRequest(ctx, messages, conversation, documents, on_delta);
    }
    if (provider == entities::kProviderOpenAI) {
      providers::RegisterTemporaryPathFunc register_temporary_path;
      if (session_ != nullptr) {
        register_temporary_path = [session = session_](std::string_view path) {
          return session->RegisterTemporaryPath(path);
        };
      }
      return clients_.openai->HandleOpenAIRequestWithStreaming(ctx, messages, conversation,
                                                               documents, on_delta, &resolver,
                                                               media_, register_temporary_path);
    }
    if (provider == entities::kProviderDeepSeek) {
      return clients_.deepseek->HandleDeepSeekRequest(ctx, messages, conversation, documents,
                                                      on_delta);
    }
    if (provider == entities::kProviderAnthropic) {
      return clients_.anthropic->HandleAnthropicRequestWithCache(ctx, messages, conversation,
                                                                 documents, on_delta, &resolver);
    }
    if (provider == entities::kProviderFireworks) {
      return clients_.fireworks->HandleFireworksRequest(ctx, messages, conversation, documents,
                                                        on_delta, &resolver);
    }
    if (provider == entities::kProviderOpenRouter) {
      return clients_.openrouter->HandleOpenRouterRequest(ctx, messages, conversation, documents,
                                                          on_delta, &resolver);
    }
    if (providers::CLIProvider* cli = CLIClient(provider)) {
      return cli->Handle(ctx, messages, conversation, documents, on_delta, &resolver,
                         WorkingDirectory());
    }
    return std::nullopt;
  }

  Clients clients_;
  LLMSessionInfo* const session_;
  zeru::DocumentsService* const documents_;
  zeru::ConversationsService* const conversations_;
  zeru::MediaService* const media_;
  // Last: destroyed first, so its task never outlives the clients it closes.
  base::TaskGroup closer_;
};

}  // namespace

std::string ConversationProvider(const entities::LLMConversation& conversation) {
  if (!conversation.Model) return "";
  entities::ModelParams params = conversation.Model->GetModelParams();
  if (!params.Provider.empty()) return params.Provider;
  if (conversation.Model->Model) return conversation.Model->Model->Provider;
  return "";
}

std::vector<entities::LLMChatMessage> SavedContextMessages(
    const std::vector<entities::ChatMessage>& messages) {
  std::vector<entities::LLMChatMessage> saved;
  saved.reserve(messages.size());
  for (const entities::ChatMessage& message : messages) {
    entities::LLMChatMessage& out = saved.emplace_back();
    out.Role = message.Role == "user" ? "USER" : message.Role == "virir" ? "VIRIR" : "UNSPECIFIED";
    out.Content = message.Content;
    out.FormatType = message.FormatType.empty() ? "TEXT" : message.FormatType;
    out.Language = message.Language;
    out.MultimodalContent = message.MultimodalContent;
    out.CreatedAt = message.CreatedAt;
  }
  return saved;
}

base::Result<std::unique_ptr<LLMManager>> NewLLMManager(const base::Context& ctx,
                                                        const config::Config& config,
                                                        LLMSessionInfo* session,
                                                        zeru::DocumentsService* documents,
                                                        zeru::ConversationsService* conversations,
                                                        zeru::MediaService* media) {
  const bool gemini_oauth = config.GeminiOAuth && config.GeminiOAuth->IsConfigured();
  std::unique_ptr<providers::GeminiAPIClient> gemini_client;
  if (!config.GeminiAPIKey.empty()) {
    base::Result<std::unique_ptr<providers::GeminiAPIClient>> made =
        providers::NewGeminiAPIClient(config.GeminiAPIKey);
    if (made) {
      gemini_client = std::move(*made);
    } else if (gemini_oauth) {
      core::log::Print("failed to create Gemini API key client; Gemini OAuth will be used: " +
                       made.error().message());
    } else {
      return base::Wrap(made, "failed to create Gemini API key client");
    }
  }

  Clients clients;
  clients.grok = std::make_unique<providers::GrokProvider>(config.GrokAPIKey);
  clients.groq = std::make_unique<providers::GroqProvider>(config.GroqAPIKey);
  clients.deepseek = std::make_unique<providers::DeepSeekProvider>(config.DeepSeekAPIKey);
  clients.fireworks = std::make_unique<providers::FireworksProvider>(config.FireworksAPIKey);
  clients.openrouter = providers::NewOpenRouterProvider(config.OpenRouterAPIKey);
  clients.ollama = providers::NewOllamaProvider(config.OllamaBaseURL);

  if (config.OpenAIChatGPTOAuth && config.OpenAIChatGPTOAuth->IsConfigured()) {
    clients.openai = providers::NewOpenAIProvider(
        config.OpenAIAPIKey, config.OpenAIChatGPTOAuth->AccessToken,
        config.OpenAIChatGPTOAuth->ExpiresAt,
        [](const base::Context& refresh) { return requestChatGPTSubscriptionToken(refresh); });
  } else {
    clients.openai = providers::NewOpenAIProvider(config.OpenAIAPIKey, "", "", nullptr);
  }

  clients.gemini = providers::NewGeminiProvider(
      std::move(gemini_client), gemini_oauth ? config.GeminiOAuth->AccessToken : "",
      gemini_oauth ? config.GeminiOAuth->ProjectID : "", !config.GeminiAPIKey.empty());
  clients.anthropic = providers::NewAnthropicProvider(config.AnthropicAPIKey);
  clients.claude_cli = std::make_unique<providers::ClaudeCLIProvider>(config.ClaudeCLIPath);
  clients.codex_cli = std::make_unique<providers::CodexCLIProvider>(config.CodexCLIPath);
  clients.antigravity_cli =
      std::make_unique<providers::AntigravityCLIProvider>(config.AntigravityCLIPath);

  auto manager =
      std::make_unique<Manager>(std::move(clients), session, documents, conversations, media);
  if (!manager->StartClosingTask(ctx)) {
    return base::Fail("could not start the task that closes the model clients");
  }
  return std::unique_ptr<LLMManager>(std::move(manager));
}

}  // namespace llms

#include "virir/internal/agents/llms/manager.h"

#include <array>

#include "base/go_format.h"
#include "virir/core/log/standard.h"
#include "virir/internal/entities/content.h"
#include "virir/internal/entities/model.h"
#include "virir/internal/networking/zeru/conversations_service.h"

namespace llms {

namespace {

// The providers whose models read PDF attachments.
constexpr std::array<std::string_view, 5> kPDFProviders = {
    entities::kProviderGoogle, entities::kProviderOpenAI, entities::kProviderAnthropic,
    entities::kProviderClaudeCLI, entities::kProviderOpenRouter};

class Manager final : public LLMManager {
 public:
  Manager(LLMSessionInfo* session, zeru::ConversationsService* conversations)
      : session_(session), conversations_(conversations) {}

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

  base::Result<void> Prepare(const base::Context&,
                             entities::LLMConversation& conversation) override {
    if (!conversation.Prompt || !conversation.Model) {
      return base::Fail(std::string(kPromptAndModelRequired));
    }
    return {};
  }

  void Close() override {}

  base::Result<std::vector<LocalModel>> GetOllamaModels(const base::Context&) override {
    return std::vector<LocalModel>();
  }

 private:
  base::Result<void> Send(const base::Context& ctx,
                          const std::vector<entities::ChatMessage>& messages,
                          entities::LLMConversation& conversation,
                          const providers::DeltaCallback&) {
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
    // The provider clients are not part of this build yet: every id is unsupported.
    return base::Fail("unsupported model provider: " + provider);
  }

  LLMSessionInfo* session_;
  zeru::ConversationsService* conversations_;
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

std::unique_ptr<LLMManager> NewLLMManager(const base::Context&, const config::Config&,
                                          LLMSessionInfo* session, zeru::DocumentsService*,
                                          zeru::ConversationsService* conversations,
                                          zeru::MediaService*) {
  return std::make_unique<Manager>(session, conversations);
}

}  // namespace llms

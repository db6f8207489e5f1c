#pragma once

// The one door through which the agent reaches a language model: it routes each conversation to
// the client of its provider id, saves the conversation's earlier messages first and marks the
// conversation when the provider fails.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/ollama.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"
#include "virir/internal/agents/llms/session_info.h"
#include "virir/internal/entities/conversation.h"

namespace config {
struct Config;
}
namespace zeru {
class ConversationsService;
class DocumentsService;
class MediaService;
}  // namespace zeru

namespace llms {

// "conversation must have prompt and model set".
inline constexpr std::string_view kPromptAndModelRequired =
    "conversation must have prompt and model set";

// A model installed on this computer's Ollama server, as it lists them.
using LocalModel = providers::OllamaModel;

// The abstract manager, so that tests can script the model.
class LLMManager {
 public:
  virtual ~LLMManager() = default;

  // Sends the conversation with the session's step messages as its earlier messages. The
  // conversation is changed in place (the prompt's PreviousMessagesCount, the response and cost,
  // and on a failure Status "PROVIDER_API_ERROR" and ErrorMessage; UpdatedAt after the client
  // ran). The provider's error is returned unchanged. `on_delta` may be empty.
  //
  // Refused before anything is saved: "conversation must have prompt and model set"; "%s models
  // can't read PDF attachments; choose an Anthropic, OpenAI, Google or OpenRouter model" (the
  // provider id) for PDF parts sent to a provider that cannot read them. After the context was
  // saved, a provider id outside the table fails with "unsupported model provider: %s", the
  // conversation's Status and UpdatedAt unchanged. A failed save is logged as "[LLM] failed to
  // save the previous messages of conversation %s: %v" and the call goes on.
  virtual base::Result<void> SendPrompt(const base::Context& ctx,
                                        entities::LLMConversation& conversation,
                                        const providers::DeltaCallback& on_delta) = 0;
  // The same with an explicit list of earlier messages.
  virtual base::Result<void> SendPromptWithMessages(
      const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
      entities::LLMConversation& conversation, const providers::DeltaCallback& on_delta) = 0;
  // Warms up the client the conversation will use. "conversation must have prompt and model
  // set".
  virtual base::Result<void> Prepare(const base::Context& ctx,
                                     entities::LLMConversation& conversation) = 0;
  // Closes the clients that hold processes or connections; safe to call more than once.
  virtual void Close() = 0;
  // The models of the local Ollama server, in its order.
  virtual base::Result<std::vector<LocalModel>> GetOllamaModels(const base::Context& ctx) = 0;
};

// The provider id of the conversation: its model's parameters' provider, else the catalogue
// model's provider, else "".
std::string ConversationProvider(const entities::LLMConversation& conversation);

// The earlier messages as they are saved with a conversation: role "user" as "USER", "virir" as
// "VIRIR", anything else "UNSPECIFIED"; format "TEXT" when none is set.
std::vector<entities::LLMChatMessage> SavedContextMessages(
    const std::vector<entities::ChatMessage>& messages);

// The manager of a session: one client per provider, made once from `config`. `session` must
// outlive it (may be null: no history id, no step messages, no working directory);
// `conversations` may be null (nothing is saved). The three services belong to the caller.
//
// The Claude Code, Codex and Antigravity clients live on lifetimes of their own, not on `ctx`;
// when `ctx` ends, a task of the manager closes them and the OpenAI client (as Close does).
//
// Fails with "failed to create Gemini API key client: %w" when a Gemini key is set, its client
// cannot be made and no Gemini sign-in is configured; with a sign-in it logs "failed to create
// Gemini API key client; Gemini OAuth will be used: %v" and goes on without the key client.
base::Result<std::unique_ptr<LLMManager>> NewLLMManager(const base::Context& ctx,
                                                        const config::Config& config,
                                                        LLMSessionInfo* session,
                                                        zeru::DocumentsService* documents,
                                                        zeru::ConversationsService* conversations,
                                                        zeru::MediaService* media);

}  // namespace llms

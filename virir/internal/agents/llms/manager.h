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
struct LocalModel {
  std::string Name;   // its "name" field
  std::string Model;  // its "model" field
};

// The abstract manager, so that tests can script the model.
class LLMManager {
 public:
  virtual ~LLMManager() = default;

  // Sends the conversation with the session's step messages as its earlier messages. The
  // conversation is changed in place (the prompt's PreviousMessagesCount, the response and cost,
  // and on a failure Status "PROVIDER_API_ERROR" and ErrorMessage; UpdatedAt after the client
  // ran). The provider's error is returned unchanged. `on_delta` may be empty.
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

// The manager of a session. `session` must outlive it; `conversations` may be null (nothing is
// saved). The three services belong to the caller.
//
// Until the provider clients exist, every send that passes the checks (prompt and model set,
// the PDF gate) and saves the context then fails with "unsupported model provider: %s", the
// conversation otherwise unchanged; Prepare does nothing; the Ollama listing holds no models.
std::unique_ptr<LLMManager> NewLLMManager(const base::Context& ctx, const config::Config& config,
                                          LLMSessionInfo* session,
                                          zeru::DocumentsService* documents,
                                          zeru::ConversationsService* conversations,
                                          zeru::MediaService* media);

}  // namespace llms

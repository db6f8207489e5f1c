#pragma once

// The Fireworks client: one turn through Fireworks' chat completions with images, streamed as
// server-sent events with thinking and answer fragments relayed as they arrive and the usage
// in the last chunk; and the serverless model catalogue.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/chat_completions_records.h"
#include "virir/internal/agents/llms/providers/key_http.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"
#include "virir/internal/entities/content.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/utils/api/fireworks_client.h"

namespace media {
class Resolver;
}
namespace zeru {
class DocumentsService;
}

namespace providers {

// The time one turn may take, the whole stream included.
inline constexpr std::chrono::seconds kFireworksTurnTimeout{120};
// A stream line may be this long (the read buffer's size).
inline constexpr std::size_t kFireworksMaxLine = std::size_t{64} << 10;
// The top-p sent when the settings leave it at 0.
inline constexpr float kFireworksDefaultTopP = 0.1F;

// One event of the stream.
using FireworksStreamChunk = chatCompletionsChunk<chatCompletionsUsage>;

class FireworksProvider : public KeyClient {
 public:
  // The base address is FIREWORKS_BASE_URL, else Fireworks' public API.
  explicit FireworksProvider(std::string api_key);

  // One streamed turn within kFireworksTurnTimeout: the system prompt, the step's messages and
  // the prompt (images through `resolver`, which may be null), the model (short names completed
  // to Fireworks' own account), temperature, top-p (kFireworksDefaultTopP when the settings
  // leave it at 0; the settings record itself is only read) and reasoning effort of the
  // conversation's Fireworks settings. Thinking and answer fragments go to `on_delta` (may be
  // empty) as they arrive; undecodable events are logged and skipped. On success sets the
  // conversation's Response (an empty answer included) and Cost; on failure leaves them alone.
  // Errors: "Fireworks request needs a prompt and Fireworks model settings", those of
  // key_http.h's streamKeyProviderChat.
  base::Result<void> HandleFireworksRequest(const base::Context& ctx,
                                            const std::vector<entities::ChatMessage>& messages,
                                            entities::LLMConversation& conversation,
                                            zeru::DocumentsService* documents,
                                            const DeltaCallback& on_delta,
                                            media::Resolver* resolver);

  // The serverless models of Fireworks' own account, through the management API.
  base::Result<std::vector<api::FireworksModel>> GetModels(const base::Context& ctx) const;
};

// The model name as Fireworks takes it: with "accounts/fireworks/models/" in front unless it
// already begins with that.
std::string fireworksModelName(std::string_view raw_model_name);

// The messages of a turn: the system prompt when there is one, the step's messages (user
// content through fireworksMessageContent, the agent's text only), then the prompt.
nlohmann::json convertMessagesToFireworksOpenAIFormat(
    const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
    std::string_view system, const entities::LLMPrompt& prompt, media::Resolver* resolver);

// The text alone when `content` has no image attachment; otherwise a text part followed by an
// "image_url" part per image that gives an address (attachmentToOpenAIURL).
nlohmann::json fireworksMessageContent(const base::Context& ctx, const std::string& text,
                                       const entities::MultimodalContent* content,
                                       media::Resolver* resolver);

}  // namespace providers

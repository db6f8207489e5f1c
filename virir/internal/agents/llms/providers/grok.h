#pragma once

// The xAI Grok client: one turn through xAI's Messages endpoint (the Anthropic Messages shape:
// a top-level system prompt, content blocks with images, usage with cache counters), answered
// whole, and the account's model listing.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/anthropic_stream.h"
#include "virir/internal/agents/llms/providers/key_http.h"
#include "virir/internal/entities/content.h"
#include "virir/internal/entities/conversation.h"

namespace media {
class Resolver;
}
namespace zeru {
class DocumentsService;
}

namespace providers {

// The time one turn may take, sending and reading included.
inline constexpr std::chrono::seconds kGrokTurnTimeout{60};
// The answer's length bound sent with every turn.
inline constexpr int kGrokMaxTokens = 8000;

struct GrokContentBlock {
  std::string Type;
  std::string Text;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("type", s.Type);
    v("text", s.Text);
  }
};

struct GrokUsage {
  std::int64_t InputTokens = 0;
  std::int64_t CacheCreationInputTokens = 0;
  std::int64_t CacheReadInputTokens = 0;
  std::int64_t OutputTokens = 0;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("input_tokens", s.InputTokens);
    v("cache_creation_input_tokens", s.CacheCreationInputTokens);
    v("cache_read_input_tokens", s.CacheReadInputTokens);
    v("output_tokens", s.OutputTokens);
  }
};

// A turn's reply.
struct GrokResponse {
  std::string ID;
  std::string Type;
  std::string Role;
  std::vector<GrokContentBlock> Content;
  std::string Model;
  std::string StopReason;
  anthropicRawJSON StopSequence;  // any value
  GrokUsage Usage;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("id", s.ID);
    v("type", s.Type);
    v("role", s.Role);
    v("content", s.Content);
    v("model", s.Model);
    v("stop_reason", s.StopReason);
    v("stop_sequence", s.StopSequence);
    v("usage", s.Usage);
  }
};

struct GrokModel {
  std::string ID;
  std::string Object;
  std::int64_t Created = 0;
  std::string OwnedBy;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("id", s.ID);
    v("object", s.Object);
    v("created", s.Created);
    v("owned_by", s.OwnedBy);
  }
};
using GrokModelsResponse = keyModelListing<GrokModel>;

class GrokProvider : public KeyClient {
 public:
  // The base address is XAI_BASE_URL, else xAI's public API.
  explicit GrokProvider(std::string api_key);

  // One whole turn within kGrokTurnTimeout: the step's messages and the prompt (images through
  // `resolver`, which may be null), the system prompt, the model and reasoning effort of the
  // conversation's Grok settings. On success sets the conversation's Response (answer only)
  // and Cost; on failure leaves them alone. Errors: "Grok request needs a prompt and Grok model
  // settings", those of key_http.h ("failed to create request: %w", "failed to make request:
  // %w", "HTTP error %d: %s", "failed to read response: %w", "failed to parse response: %w"),
  // "empty response from Grok".
  base::Result<void> HandleGrokRequest(const base::Context& ctx,
                                       const std::vector<entities::ChatMessage>& messages,
                                       entities::LLMConversation& conversation,
                                       zeru::DocumentsService* documents,
                                       media::Resolver* resolver);

  // The account's models, unchanged, within 30 s.
  base::Result<std::vector<GrokModel>> GetModels(const base::Context& ctx) const;
};

// The step's "user" and "virir" messages as Grok messages (user content through
// grokMessageContent; the agent's text only); other roles are dropped.
nlohmann::json convertMessagesToGrokFormat(const base::Context& ctx,
                                           const std::vector<entities::ChatMessage>& messages,
                                           media::Resolver* resolver);

// The text alone when `content` has no image attachment; otherwise a text block followed by
// one image block per image that grokImageBlock converts.
nlohmann::json grokMessageContent(const base::Context& ctx, const std::string& text,
                                  const entities::MultimodalContent* content,
                                  media::Resolver* resolver);

// An image block: by URL, else the inline bytes, else the stored media through `resolver`
// (a failed resolution is logged); none when the attachment gives none of these.
std::optional<nlohmann::json> grokImageBlock(const base::Context& ctx,
                                             const entities::AttachmentPart* attachment,
                                             media::Resolver* resolver);

// The cost of a reply's usage at the catalogue model's prices (cache reads and writes priced at
// the input rate when the model has no cache rates), finalised.
entities::LLMCost grokCost(const GrokUsage& usage, const entities::Model* model);

}  // namespace providers

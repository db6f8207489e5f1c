#pragma once

// The Anthropic Messages client: streamed replies with prompt caching, thinking and
// attachments, and the account's model list.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/anthropic_request.h"
#include "virir/internal/agents/llms/providers/anthropic_stream.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"
#include "virir/internal/entities/conversation.h"

namespace media {
class Resolver;
}
namespace zeru {
class DocumentsService;
}

namespace providers {

// The longest one streamed exchange may take, sending and reading included.
inline constexpr std::chrono::seconds kAnthropicStreamTimeout{600};

// An entry of the account's model list.
struct AnthropicModel {
  std::string id;
  std::string display_name;
  std::string created_at;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("id", s.id);
    v("display_name", s.display_name);
    v("created_at", s.created_at);
  }
};

// Holds only its key and base address, so it may serve several requests at the same time.
class AnthropicProvider {
 public:
  // The key is trimmed; the base address is ANTHROPIC_BASE_URL (or the public API) + "/v1".
  explicit AnthropicProvider(std::string_view key);

  // Sends the prompt after `messages`, streams text and thinking through `on_delta` (may be
  // empty), and on success sets the conversation's Response and Cost. `messages` is not
  // changed; on failure the conversation keeps its earlier Response and Cost. The system prompt
  // is the prompt's own text, else its document through `documents` (may be null; a failed
  // fetch is logged and the request goes on without one). Attachments with only a media id are
  // fetched through `resolver` (may be null: they are then skipped). Errors: the transport's
  // ("provider request failed (HTTP %d): %s"), the context's cause, "Anthropic stream failed:
  // %w", "Anthropic stream error (%s): %s", "Anthropic stream ended without message_start", an
  // event's JSON decoding error, "Anthropic request needs Anthropic model settings".
  base::Result<void> HandleAnthropicRequestWithCache(
      const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
      entities::LLMConversation& conversation, zeru::DocumentsService* documents,
      const DeltaCallback& on_delta, media::Resolver* resolver);

  // The account's models (at most `limit` when it is above 0), within 30 s. "failed to list
  // Anthropic models: %w".
  base::Result<std::vector<AnthropicModel>> GetModels(const base::Context& ctx, int limit) const;

  const std::string& base_url() const { return base_url_; }

 private:
  // One streamed exchange of `request`, bounded by kAnthropicStreamTimeout; the answer body is
  // closed on every way out.
  base::Result<anthropicResponse> streamMessage(const base::Context& ctx,
                                                const anthropicRequest& request,
                                                const DeltaCallback& on_delta) const;

  std::string key_;
  std::string base_url_;
};

std::unique_ptr<AnthropicProvider> NewAnthropicProvider(std::string_view key);

}  // namespace providers

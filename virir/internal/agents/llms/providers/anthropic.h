#pragma once

// The Anthropic Messages client: streamed replies with prompt caching, thinking, web search
// and attachments.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"
#include "virir/internal/entities/conversation.h"

namespace media {
class Resolver;
}
namespace zeru {
class DocumentsService;
}

namespace providers {

class AnthropicProvider {
 public:
  // The key is trimmed; the base address is ANTHROPIC_BASE_URL (or the public API) + "/v1".
  explicit AnthropicProvider(std::string_view key);

  // Sends the prompt after `messages`, streams through `on_delta` (may be empty), fills the
  // conversation's Response and Cost. `messages` is not changed.
  base::Result<void> HandleAnthropicRequestWithCache(
      const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
      entities::LLMConversation& conversation, zeru::DocumentsService* documents,
      const DeltaCallback& on_delta, media::Resolver* resolver);

  const std::string& base_url() const { return base_url_; }

 private:
  std::string key_;
  std::string base_url_;
};

std::unique_ptr<AnthropicProvider> NewAnthropicProvider(std::string_view key);

}  // namespace providers

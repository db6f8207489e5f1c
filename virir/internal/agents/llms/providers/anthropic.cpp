#include "virir/internal/agents/llms/providers/anthropic.h"

#include "base/text.h"

namespace providers {

AnthropicProvider::AnthropicProvider(std::string_view key) : key_(base::TrimSpace(key)) {}

base::Result<void> AnthropicProvider::HandleAnthropicRequestWithCache(
    const base::Context&, const std::vector<entities::ChatMessage>&, entities::LLMConversation&,
    zeru::DocumentsService*, const DeltaCallback&, media::Resolver*) {
  return base::Fail("anthropic: client under construction");
}

std::unique_ptr<AnthropicProvider> NewAnthropicProvider(std::string_view key) {
  return std::make_unique<AnthropicProvider>(key);
}

}  // namespace providers

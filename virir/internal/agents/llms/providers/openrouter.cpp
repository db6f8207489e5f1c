#include "virir/internal/agents/llms/providers/openrouter.h"

#include "virir/internal/agents/llms/providers/unbuilt.h"

namespace providers {

base::Result<void> OpenRouterProvider::HandleOpenRouterRequest(
    const base::Context&, const std::vector<entities::ChatMessage>&, entities::LLMConversation&,
    zeru::DocumentsService*, const DeltaCallback&, media::Resolver*) {
  return std::unexpected(NoClientYet("OpenRouter"));
}

std::unique_ptr<OpenRouterProvider> NewOpenRouterProvider(std::string_view key) {
  return std::make_unique<OpenRouterProvider>(std::string(key));
}

}  // namespace providers

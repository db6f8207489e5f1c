#include "virir/internal/agents/llms/providers/key_clients.h"

#include "virir/internal/agents/llms/providers/unbuilt.h"

namespace providers {

base::Result<void> GrokProvider::HandleGrokRequest(const base::Context&,
                                                   const std::vector<entities::ChatMessage>&,
                                                   entities::LLMConversation&,
                                                   zeru::DocumentsService*, media::Resolver*) {
  return std::unexpected(NoClientYet("Grok"));
}

base::Result<void> GroqProvider::HandleGroqRequest(const base::Context&,
                                                   const std::vector<entities::ChatMessage>&,
                                                   entities::LLMConversation&,
                                                   zeru::DocumentsService*) {
  return std::unexpected(NoClientYet("Groq"));
}

base::Result<void> DeepSeekProvider::HandleDeepSeekRequest(
    const base::Context&, const std::vector<entities::ChatMessage>&, entities::LLMConversation&,
    zeru::DocumentsService*, const DeltaCallback&) {
  return std::unexpected(NoClientYet("DeepSeek"));
}

base::Result<void> FireworksProvider::HandleFireworksRequest(
    const base::Context&, const std::vector<entities::ChatMessage>&, entities::LLMConversation&,
    zeru::DocumentsService*, const DeltaCallback&, media::Resolver*) {
  return std::unexpected(NoClientYet("Fireworks"));
}

}  // namespace providers

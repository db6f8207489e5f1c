#pragma once

// The OpenRouter client for the user's key.
//
// This build carries no OpenRouter request path yet: every request fails with "OpenRouter: this
// build has no client for this provider yet" (kind kNoClientYet), the conversation unchanged.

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

class OpenRouterProvider {
 public:
  // The key as the launch configuration gave it (already trimmed there).
  explicit OpenRouterProvider(std::string api_key) : api_key_(std::move(api_key)) {}

  base::Result<void> HandleOpenRouterRequest(const base::Context& ctx,
                                             const std::vector<entities::ChatMessage>& messages,
                                             entities::LLMConversation& conversation,
                                             zeru::DocumentsService* documents,
                                             const DeltaCallback& on_delta,
                                             media::Resolver* resolver);

  const std::string& api_key() const { return api_key_; }

 private:
  std::string api_key_;
};

std::unique_ptr<OpenRouterProvider> NewOpenRouterProvider(std::string_view key);

}  // namespace providers

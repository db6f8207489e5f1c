#pragma once

// The clients of the back-ends that need nothing but the user's key: xAI Grok, Groq, DeepSeek
// and Fireworks. Each holds its key as the launch configuration gave it.
//
// This build carries none of their request paths yet: every request fails with
// "<provider>: this build has no client for this provider yet" (kind kNoClientYet), the
// conversation unchanged.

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

// A client that holds only its key.
class KeyClient {
 public:
  explicit KeyClient(std::string api_key) : api_key_(std::move(api_key)) {}
  const std::string& api_key() const { return api_key_; }

 private:
  std::string api_key_;
};

class GrokProvider : public KeyClient {
 public:
  using KeyClient::KeyClient;
  // Whole replies (no streaming); images through `resolver`.
  base::Result<void> HandleGrokRequest(const base::Context& ctx,
                                       const std::vector<entities::ChatMessage>& messages,
                                       entities::LLMConversation& conversation,
                                       zeru::DocumentsService* documents,
                                       media::Resolver* resolver);
};

class GroqProvider : public KeyClient {
 public:
  using KeyClient::KeyClient;
  // Whole replies of plain text.
  base::Result<void> HandleGroqRequest(const base::Context& ctx,
                                       const std::vector<entities::ChatMessage>& messages,
                                       entities::LLMConversation& conversation,
                                       zeru::DocumentsService* documents);
};

class DeepSeekProvider : public KeyClient {
 public:
  using KeyClient::KeyClient;
  base::Result<void> HandleDeepSeekRequest(const base::Context& ctx,
                                           const std::vector<entities::ChatMessage>& messages,
                                           entities::LLMConversation& conversation,
                                           zeru::DocumentsService* documents,
                                           const DeltaCallback& on_delta);
};

class FireworksProvider : public KeyClient {
 public:
  using KeyClient::KeyClient;
  base::Result<void> HandleFireworksRequest(const base::Context& ctx,
                                            const std::vector<entities::ChatMessage>& messages,
                                            entities::LLMConversation& conversation,
                                            zeru::DocumentsService* documents,
                                            const DeltaCallback& on_delta,
                                            media::Resolver* resolver);
};

}  // namespace providers

#pragma once

// The OpenAI Responses client: each request first over the pooled Responses WebSocket, falling
// back to server-sent events; API key or ChatGPT subscription (the subscription twin).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"
#include "virir/internal/agents/llms/providers/subscription.h"
#include "virir/internal/agents/llms/providers/transport.h"
#include "virir/internal/entities/conversation.h"

namespace media {
class Resolver;
}
namespace zeru {
class DocumentsService;
class MediaService;
}  // namespace zeru

namespace providers {

// Registers a file the session removes at its end.
using RegisterTemporaryPathFunc = std::function<base::Result<void>(std::string_view path)>;

// An entry of the model list ("data" of GET /models).
struct OpenAIModel {
  std::string id;
  std::string object;
  std::int64_t created = 0;
  std::string owned_by;
};

class OpenAIProvider {
 public:
  virtual ~OpenAIProvider() = default;

  virtual base::Result<void> HandleOpenAIRequestWithStreaming(
      const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
      entities::LLMConversation& conversation, zeru::DocumentsService* documents,
      const DeltaCallback& on_delta, media::Resolver* resolver, zeru::MediaService* media,
      const RegisterTemporaryPathFunc& register_temporary_path) = 0;

  // Picks the credential, renews a subscription token when needed and parks a Responses
  // WebSocket.
  virtual base::Result<void> Prepare(const base::Context& ctx,
                                     entities::LLMConversation& conversation) = 0;

  // Closes the twin, then this client's WebSocket; safe to repeat.
  virtual void Close() = 0;

  // The models the key may use (GET of "/models" within 30 s); "failed to list OpenAI models:
  // %w".
  virtual base::Result<std::vector<OpenAIModel>> GetModels(const base::Context& ctx) {
    (void)ctx;
    return base::Fail("failed to list OpenAI models: not offered by this client");
  }
};

// The handshake fields of the Responses WebSocket for `credential`: the client's default
// fields, then Authorization "Bearer <credential>" and the User-Agent.
HeaderSet openAIWebSocketHeaders(const HeaderSet& default_headers, std::string_view credential);

// `access_token` blank: no subscription twin. `refresh` renews the subscription token.
std::unique_ptr<OpenAIProvider> NewOpenAIProvider(std::string_view key,
                                                  std::string_view access_token,
                                                  std::string_view expires_at,
                                                  RefreshSubscriptionFunc refresh);

}  // namespace providers

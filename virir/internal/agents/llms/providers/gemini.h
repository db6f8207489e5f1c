#pragma once

// The Gemini client: the Gemini API with the user's key, or the user's Google sign-in through
// the Cloud Code endpoint.
//
// This build carries no Gemini request path yet: every request fails with "Gemini: this build
// has no client for this provider yet" (kind kNoClientYet), the conversation unchanged. The API
// client holds only the key.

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
class MediaService;
}  // namespace zeru

namespace providers {

// A client of the Gemini API (not Vertex) for one key.
class GeminiAPIClient {
 public:
  const std::string& api_key() const { return api_key_; }

 private:
  friend base::Result<std::unique_ptr<GeminiAPIClient>> NewGeminiAPIClient(std::string_view key);
  explicit GeminiAPIClient(std::string api_key) : api_key_(std::move(api_key)) {}
  std::string api_key_;
};

// The client for `key`, trimmed. Fails with "Gemini API key is blank" when nothing is left.
base::Result<std::unique_ptr<GeminiAPIClient>> NewGeminiAPIClient(std::string_view key);

class GeminiProvider {
 public:
  // `api_client` may be null (no key, or its client could not be made); the access token and
  // project id of the Google sign-in are trimmed (empty: no sign-in).
  GeminiProvider(std::unique_ptr<GeminiAPIClient> api_client, std::string_view access_token,
                 std::string_view project_id, bool has_api_key);

  base::Result<void> HandleGeminiRequestWithStreaming(
      const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
      entities::LLMConversation& conversation, zeru::DocumentsService* documents,
      const DeltaCallback& on_delta, media::Resolver* resolver, zeru::MediaService* media);

  const GeminiAPIClient* api_client() const { return api_client_.get(); }
  const std::string& access_token() const { return access_token_; }
  const std::string& project_id() const { return project_id_; }
  bool has_api_key() const { return has_api_key_; }

 private:
  std::unique_ptr<GeminiAPIClient> api_client_;
  std::string access_token_;
  std::string project_id_;
  bool has_api_key_;
};

std::unique_ptr<GeminiProvider> NewGeminiProvider(std::unique_ptr<GeminiAPIClient> api_client,
                                                  std::string_view access_token,
                                                  std::string_view project_id, bool has_api_key);

}  // namespace providers

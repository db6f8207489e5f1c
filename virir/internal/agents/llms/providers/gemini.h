#pragma once

// The Gemini client: the Gemini API with the user's key (which also serves image-generation
// models, their images uploaded to the user's media library), or the user's Google sign-in
// through the Cloud Code endpoint, which is taken when both are configured. Holds no state that
// changes between turns; turns for different conversations may run at the same time.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/gemini_api.h"
#include "virir/internal/agents/llms/providers/gemini_chunks.h"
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

class GeminiProvider {
 public:
  // `api_client` may be null (no key, or its client could not be made); the access token and
  // project id of the Google sign-in are trimmed (empty: no sign-in). The Cloud Code address
  // is GEMINI_CLOUD_CODE_BASE_URL, or the public endpoint.
  GeminiProvider(std::unique_ptr<GeminiAPIClient> api_client, std::string_view access_token,
                 std::string_view project_id, bool has_api_key);

  // Sends the prompt after `messages` and streams text and thinking through `on_delta` (may be
  // empty); on success sets the conversation's Response and Cost, on failure leaves them. The
  // sign-in route when both the token and the project id are set; otherwise the Gemini API.
  // Errors: "invalid Gemini request: missing conversation, prompt, model, or Gemini metadata",
  // "Gemini API key is required", the transport's error, "Gemini stream failed: %w", an error
  // the API streamed, "Gemini generated image output but media service is not configured",
  // "upload Gemini generated image %d: %w", "empty response from Gemini", and those of the
  // Cloud Code route.
  base::Result<void> HandleGeminiRequestWithStreaming(
      const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
      entities::LLMConversation& conversation, zeru::DocumentsService* documents,
      const DeltaCallback& on_delta, media::Resolver* resolver, zeru::MediaService* media);

  // Every model the key can reach, in the listing's order. "Gemini model listing requires a
  // Gemini API key"; "failed to iterate Gemini models: %w".
  base::Result<std::vector<GeminiModel>> GetModels(const base::Context& ctx) const;

  const GeminiAPIClient* api_client() const { return api_client_.get(); }
  const std::string& access_token() const { return access_token_; }
  const std::string& project_id() const { return project_id_; }
  bool has_api_key() const { return has_api_key_; }
  const std::string& cloud_code_base_url() const { return cloud_code_base_url_; }

 private:
  base::Result<void> handleGeminiCloudCodeRequestWithStreaming(
      const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
      entities::LLMConversation& conversation, zeru::DocumentsService* documents,
      const DeltaCallback& on_delta, media::Resolver* resolver) const;

  base::Result<void> handleGeminiAPIRequest(
      const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
      entities::LLMConversation& conversation, zeru::DocumentsService* documents,
      const DeltaCallback& on_delta, media::Resolver* resolver, zeru::MediaService* media) const;

  std::unique_ptr<GeminiAPIClient> api_client_;
  std::string access_token_;
  std::string project_id_;
  bool has_api_key_;
  std::string cloud_code_base_url_;
};

std::unique_ptr<GeminiProvider> NewGeminiProvider(std::unique_ptr<GeminiAPIClient> api_client,
                                                  std::string_view access_token,
                                                  std::string_view project_id, bool has_api_key);

}  // namespace providers

#include "virir/internal/agents/llms/providers/gemini.h"

#include "base/text.h"
#include "virir/internal/agents/llms/providers/unbuilt.h"

namespace providers {

base::Result<std::unique_ptr<GeminiAPIClient>> NewGeminiAPIClient(std::string_view key) {
  const std::string_view trimmed = base::TrimSpace(key);
  if (trimmed.empty()) return base::Fail("Gemini API key is blank");
  return std::unique_ptr<GeminiAPIClient>(new GeminiAPIClient(std::string(trimmed)));
}

GeminiProvider::GeminiProvider(std::unique_ptr<GeminiAPIClient> api_client,
                               std::string_view access_token, std::string_view project_id,
                               bool has_api_key)
    : api_client_(std::move(api_client)),
      access_token_(base::TrimSpace(access_token)),
      project_id_(base::TrimSpace(project_id)),
      has_api_key_(has_api_key) {}

base::Result<void> GeminiProvider::HandleGeminiRequestWithStreaming(
    const base::Context&, const std::vector<entities::ChatMessage>&, entities::LLMConversation&,
    zeru::DocumentsService*, const DeltaCallback&, media::Resolver*, zeru::MediaService*) {
  return std::unexpected(NoClientYet("Gemini"));
}

std::unique_ptr<GeminiProvider> NewGeminiProvider(std::unique_ptr<GeminiAPIClient> api_client,
                                                  std::string_view access_token,
                                                  std::string_view project_id, bool has_api_key) {
  return std::make_unique<GeminiProvider>(std::move(api_client), access_token, project_id,
                                          has_api_key);
}

}  // namespace providers

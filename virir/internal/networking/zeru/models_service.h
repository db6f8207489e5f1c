#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "schemas/services/client.h"
#include "virir/internal/entities/model.h"
#include "virir/internal/networking/zeru/access_token.h"

namespace zeru {

// The agent's client of the model catalogue.
class ModelsService {
 public:
  ModelsService(std::shared_ptr<grpc::ChannelInterface> channel,
                std::shared_ptr<AccessToken> token);

  // The models of one provider, in the server's order. The provider text is compared exactly:
  // "openai", "anthropic", "google", "xai", "groq", "deepseek", "fireworks", "ollama",
  // "openrouter" and "claude-cli" name a provider; any other text ("codex-cli" included) asks
  // for every provider. A failed call is returned unchanged.
  base::Result<std::vector<entities::Model>> GetModels(const base::Context& ctx,
                                                       const std::string& provider) const;
  // The models of every provider. "failed to get models: %w".
  base::Result<std::vector<entities::Model>> GetAllModels(const base::Context& ctx) const;

 private:
  services::Client client_;
  std::shared_ptr<AccessToken> token_;
};

// The agent's client of the catalogue's maintenance calls. Providers are read as provider ids
// ("codex-cli" is OpenAI, "antigravity-cli" Google).
class ModelsAdminService {
 public:
  ModelsAdminService(std::shared_ptr<grpc::ChannelInterface> channel,
                     std::shared_ptr<AccessToken> token);

  // Sends no provider settings, no minimum CLI version and no credential sources. "failed to
  // create model: %w".
  base::Result<entities::Ref<entities::Model>> CreateModel(
      const base::Context& ctx, const entities::CreateModelParams& params) const;
  // Writes the values that are given (an empty text or list included) and masks exactly their
  // fields. "model_id is required", "no fields provided for update; at least one field must be
  // specified" (both without a call), "failed to update model: %w".
  base::Result<entities::Ref<entities::Model>> UpdateModel(
      const base::Context& ctx, const entities::UpdateModelParams& params) const;
  // "model_id is required" (without a call), "failed to delete model: %w".
  base::Result<void> DeleteModel(const base::Context& ctx, const std::string& model_id) const;

 private:
  services::Client client_;
  std::shared_ptr<AccessToken> token_;
};

}  // namespace zeru

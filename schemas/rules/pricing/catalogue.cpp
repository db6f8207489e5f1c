#include "schemas/rules/pricing/catalogue.h"

#include <algorithm>

#include "schemas/rules/pricing/provider_id.h"

namespace rules::pricing {

std::string_view CatalogueProviderId(std::string_view id) {
  if (id == kClaudeCliId) return kAnthropicId;
  if (id == kCodexCliId) return kOpenAIId;
  if (id == kAntigravityCliId) return kGoogleId;
  return id;
}

std::string_view CatalogueModelName(std::string_view raw_model_name) {
  if (raw_model_name.starts_with(kClaudeCliNamePrefix)) {
    raw_model_name.remove_prefix(kClaudeCliNamePrefix.size());
  }
  return raw_model_name;
}

bool BelongsTo(const models::v1::Model& model, std::string_view backend_id,
               std::string_view raw_model_name) {
  const std::string_view provider = CatalogueProviderId(AgentProviderId(model.provider()));
  if (provider.empty()) return false;
  return provider == CatalogueProviderId(backend_id) &&
         CatalogueModelName(model.raw_model_name()) == CatalogueModelName(raw_model_name);
}

bool ExceedsContextWindow(int64_t context_limit, uint64_t reserve_tokens, int64_t input_tokens,
                          int64_t output_tokens) {
  if (context_limit <= 0) return false;
  const __int128 used = static_cast<__int128>(std::max<int64_t>(input_tokens, 0)) +
                        std::max<int64_t>(output_tokens, 0);
  return used > static_cast<__int128>(context_limit) - static_cast<__int128>(reserve_tokens);
}

}  // namespace rules::pricing

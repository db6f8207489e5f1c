#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "llm/v1/llm_types.pb.h"
#include "models/v1/models_types.pb.h"
#include "schemas/rules/pricing/settings_record.h"

namespace rules::pricing {

// A provider or back-end id as catalogue matching compares it: "claude-cli" counts as
// "anthropic", "codex-cli" as "openai" and "antigravity-cli" as "google".
std::string_view CatalogueProviderId(std::string_view id);

// A model name as catalogue matching compares it: without a leading "claude-cli/".
std::string_view CatalogueModelName(std::string_view raw_model_name);

// Whether the catalogue record `model` belongs to a settings record run on the back-end (or
// provider) `backend_id` with the name `raw_model_name`: equal providers and equal names, both
// sides normalised as above. A record of no known provider belongs to nothing.
bool BelongsTo(const models::v1::Model& model, std::string_view backend_id,
               std::string_view raw_model_name);

// The first record of `catalogue` (any range of `models::v1::Model`) that belongs to the
// settings record; nullptr when none does.
template <typename Catalogue>
const models::v1::Model* FindCatalogueRecord(const Catalogue& catalogue,
                                             const SettingsRecord& record) {
  const std::string_view backend = BackendId(record);
  for (const models::v1::Model& model : catalogue) {
    if (BelongsTo(model, backend, record.raw_model_name)) return &model;
  }
  return nullptr;
}

// The catalogue record of an LLM model: found by its settings, or, without settings, by the
// back-end and name of its own `Model`.
template <typename Catalogue>
const models::v1::Model* FindCatalogueRecord(const Catalogue& catalogue,
                                             const llm::v1::LLMModel& llm_model) {
  std::optional<SettingsRecord> record = RecordOf(llm_model);
  if (!record.has_value()) {
    const std::optional<Backend> backend = BackendOf(llm_model);
    if (!backend.has_value()) return nullptr;
    for (const models::v1::Model& model : catalogue) {
      if (BelongsTo(model, backend->id, llm_model.model().raw_model_name())) return &model;
    }
    return nullptr;
  }
  return FindCatalogueRecord(catalogue, *record);
}

// The context window that automatic compaction uses for a call's model: `context_limit` of the
// catalogue record that belongs to it, else of the `Model` inside `llm_model`.
template <typename Catalogue>
int64_t ContextLimitFor(const Catalogue& catalogue, const llm::v1::LLMModel& llm_model) {
  const models::v1::Model* model = FindCatalogueRecord(catalogue, llm_model);
  return model != nullptr ? model->context_limit() : llm_model.model().context_limit();
}

// Whether a call whose input and output token counts are given has outgrown the context
// window: their sum exceeds `context_limit` minus `reserve_tokens` (the output item's reserve).
// A `context_limit` of 0 or less switches automatic compaction off. Counts below 0 read as 0;
// nothing overflows.
bool ExceedsContextWindow(int64_t context_limit, uint64_t reserve_tokens, int64_t input_tokens,
                          int64_t output_tokens);

}  // namespace rules::pricing

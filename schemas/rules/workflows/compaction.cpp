#include "schemas/rules/workflows/compaction.h"

#include <limits>

namespace rules::workflows {

bool ShouldCompact(const ::workflows::v1::OutputItem& item, std::uint64_t context_limit,
                   std::uint64_t input_tokens, std::uint64_t output_tokens) {
  if (!item.has_compaction_config()) return false;
  const auto& config = item.compaction_config();
  if (!config.auto_compaction_enabled()) return false;
  const std::uint64_t reserve = config.reserve_token_count();
  if (context_limit == 0 || context_limit <= reserve) return false;
  // A sum that does not fit is certainly over the threshold.
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t used =
      input_tokens > max - output_tokens ? max : input_tokens + output_tokens;
  return used > context_limit - reserve;
}

}  // namespace rules::workflows

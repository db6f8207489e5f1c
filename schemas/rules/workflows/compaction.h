#pragma once

#include <cstdint>

#include "workflows/v1/workflows_types.pb.h"

namespace rules::workflows {

// True when, after a turn, the conversation context is to be compacted automatically: the
// item's automatic compaction is on, the model's context limit is given and above the reserve,
// and the turn's input plus output tokens exceed the limit minus the reserve. An absent config
// means no compaction.
bool ShouldCompact(const ::workflows::v1::OutputItem& item, std::uint64_t context_limit,
                   std::uint64_t input_tokens, std::uint64_t output_tokens);

}  // namespace rules::workflows

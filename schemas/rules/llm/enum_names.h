#pragma once

#include <string>
#include <string_view>

#include "llm/v1/llm_types.pb.h"
#include "llm/v1/meta_types.pb.h"

namespace rules::llm {

// The agent's own records name the values of these enums by their names without the prefix.
// Names are compared exactly ("markdown" is not "MARKDOWN"); an unknown name gives the
// unspecified value, and a number without a name (reserved or unknown) gives "UNSPECIFIED".

// "OUTPUT_SELECTION", "RESULT_GENERATION", "RESULT_ERROR_HANDLING", "OUTPUT_SELECTION_ERROR".
std::string_view ConversationTypeName(int type);
::llm::v1::LLMConversationType ConversationTypeFromName(std::string_view name);

// "SUCCESS", "PROVIDER_API_ERROR", "HANDLER_ERROR", "INTERRUPTED".
std::string_view ResponseStatusName(int status);
::llm::v1::LLMResponseStatus ResponseStatusFromName(std::string_view name);

// "MARKDOWN", "TEXT", "CODE".
std::string_view ChatFormatName(int format);
::llm::v1::LLMChatFormatType ChatFormatFromName(std::string_view name);

// "SYSTEM", "USER", "VIRIR".
std::string_view ChatRoleName(int role);
::llm::v1::LLMChatMessageRole ChatRoleFromName(std::string_view name);

// "TEXT", "BEST_PRACTICE_REVIEW", "EXPECTED_OUTPUT_SELECTION", "MARKDOWN".
std::string_view ResponseTypeName(int type);
::llm::v1::LLMResponseType ResponseTypeFromName(std::string_view name);

// Cost units and estimate statuses are named in lower case ("token", "partially_estimated").
// Towards the wire a name in any letter case is upper-cased behind the prefix and looked up, and
// a name without a value gives 0 (so the agent's "turn" travels as unspecified); from the wire
// the value's name loses its prefix and is lower-cased, and a number without a name gives its
// decimal digits.
std::string CostUnitName(int unit);
::llm::v1::LLMCostUnit CostUnitFromName(std::string_view name);
std::string CostEstimateStatusName(int status);
::llm::v1::LLMCostEstimateStatus CostEstimateStatusFromName(std::string_view name);

}  // namespace rules::llm

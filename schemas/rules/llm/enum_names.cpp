#include "schemas/rules/llm/enum_names.h"

#include <array>
#include <utility>

#include "base/text.h"

namespace rules::llm {
namespace {

namespace v1 = ::llm::v1;

template <typename Enum, size_t N>
using NameTable = std::array<std::pair<Enum, std::string_view>, N>;

constexpr std::string_view kUnspecified = "UNSPECIFIED";

template <typename Enum, size_t N>
std::string_view NameOf(const NameTable<Enum, N>& table, int value) {
  for (const auto& [entry, name] : table) {
    if (entry == value) return name;
  }
  return kUnspecified;
}

template <typename Enum, size_t N>
Enum ValueOf(const NameTable<Enum, N>& table, std::string_view name) {
  for (const auto& [entry, entry_name] : table) {
    if (entry_name == name) return entry;
  }
  return Enum{};
}

constexpr NameTable<v1::LLMConversationType, 4> kConversationTypes{{
    {v1::LLM_CONVERSATION_TYPE_OUTPUT_SELECTION, "OUTPUT_SELECTION"},
    {v1::LLM_CONVERSATION_TYPE_RESULT_GENERATION, "RESULT_GENERATION"},
    {v1::LLM_CONVERSATION_TYPE_RESULT_ERROR_HANDLING, "RESULT_ERROR_HANDLING"},
    {v1::LLM_CONVERSATION_TYPE_OUTPUT_SELECTION_ERROR, "OUTPUT_SELECTION_ERROR"},
}};

constexpr NameTable<v1::LLMResponseStatus, 4> kResponseStatuses{{
    {v1::LLM_RESPONSE_STATUS_SUCCESS, "SUCCESS"},
    {v1::LLM_RESPONSE_STATUS_PROVIDER_API_ERROR, "PROVIDER_API_ERROR"},
    {v1::LLM_RESPONSE_STATUS_HANDLER_ERROR, "HANDLER_ERROR"},
    {v1::LLM_RESPONSE_STATUS_INTERRUPTED, "INTERRUPTED"},
}};

constexpr NameTable<v1::LLMChatFormatType, 3> kChatFormats{{
    {v1::LLM_CHAT_FORMAT_TYPE_MARKDOWN, "MARKDOWN"},
    {v1::LLM_CHAT_FORMAT_TYPE_TEXT, "TEXT"},
    {v1::LLM_CHAT_FORMAT_TYPE_CODE, "CODE"},
}};

constexpr NameTable<v1::LLMChatMessageRole, 3> kChatRoles{{
    {v1::LLM_CHAT_MESSAGE_ROLE_SYSTEM, "SYSTEM"},
    {v1::LLM_CHAT_MESSAGE_ROLE_USER, "USER"},
    {v1::LLM_CHAT_MESSAGE_ROLE_VIRIR, "VIRIR"},
}};

constexpr NameTable<v1::LLMResponseType, 4> kResponseTypes{{
    {v1::LLM_RESPONSE_TYPE_TEXT, "TEXT"},
    {v1::LLM_RESPONSE_TYPE_BEST_PRACTICE_REVIEW, "BEST_PRACTICE_REVIEW"},
    {v1::LLM_RESPONSE_TYPE_EXPECTED_OUTPUT_SELECTION, "EXPECTED_OUTPUT_SELECTION"},
    {v1::LLM_RESPONSE_TYPE_MARKDOWN, "MARKDOWN"},
}};

// The value name of `value` without `prefix`, lower-cased; its digits when it has no name.
std::string PrefixRuleName(const std::string& value_name, int value, std::string_view prefix) {
  if (value_name.empty()) return std::to_string(value);
  std::string_view name = value_name;
  if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
  return base::AsciiLower(name);
}

constexpr std::string_view kCostUnitPrefix = "LLM_COST_UNIT_";
constexpr std::string_view kEstimateStatusPrefix = "LLM_COST_ESTIMATE_STATUS_";

}  // namespace

std::string_view ConversationTypeName(int type) { return NameOf(kConversationTypes, type); }
v1::LLMConversationType ConversationTypeFromName(std::string_view name) {
  return ValueOf(kConversationTypes, name);
}

std::string_view ResponseStatusName(int status) { return NameOf(kResponseStatuses, status); }
v1::LLMResponseStatus ResponseStatusFromName(std::string_view name) {
  return ValueOf(kResponseStatuses, name);
}

std::string_view ChatFormatName(int format) { return NameOf(kChatFormats, format); }
v1::LLMChatFormatType ChatFormatFromName(std::string_view name) {
  return ValueOf(kChatFormats, name);
}

std::string_view ChatRoleName(int role) { return NameOf(kChatRoles, role); }
v1::LLMChatMessageRole ChatRoleFromName(std::string_view name) { return ValueOf(kChatRoles, name); }

std::string_view ResponseTypeName(int type) { return NameOf(kResponseTypes, type); }
v1::LLMResponseType ResponseTypeFromName(std::string_view name) {
  return ValueOf(kResponseTypes, name);
}

std::string CostUnitName(int unit) {
  const std::string value_name =
      v1::LLMCostUnit_IsValid(unit) ? v1::LLMCostUnit_Name(static_cast<v1::LLMCostUnit>(unit)) : "";
  return PrefixRuleName(value_name, unit, kCostUnitPrefix);
}

v1::LLMCostUnit CostUnitFromName(std::string_view name) {
  v1::LLMCostUnit unit{};
  if (!v1::LLMCostUnit_Parse(std::string(kCostUnitPrefix) + base::AsciiUpper(name), &unit))
    return {};
  return unit;
}

std::string CostEstimateStatusName(int status) {
  const std::string value_name =
      v1::LLMCostEstimateStatus_IsValid(status)
          ? v1::LLMCostEstimateStatus_Name(static_cast<v1::LLMCostEstimateStatus>(status))
          : "";
  return PrefixRuleName(value_name, status, kEstimateStatusPrefix);
}

v1::LLMCostEstimateStatus CostEstimateStatusFromName(std::string_view name) {
  v1::LLMCostEstimateStatus status{};
  if (!v1::LLMCostEstimateStatus_Parse(std::string(kEstimateStatusPrefix) + base::AsciiUpper(name),
                                       &status)) {
    return {};
  }
  return status;
}

}  // namespace rules::llm

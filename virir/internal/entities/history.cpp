#include "virir/internal/entities/history.h"

#include <type_traits>

namespace entities {

std::string_view ItemTypeOf(const SessionHistoryItemDetails& details) {
  return std::visit(
      [](const auto& value) -> std::string_view {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, SessionHistoryItemSessionStart>) return kItemSessionStart;
        if constexpr (std::is_same_v<T, SessionHistoryItemStepStart>) return kItemStepStart;
        if constexpr (std::is_same_v<T, SessionHistoryItemToolCall>) return kItemToolCall;
        if constexpr (std::is_same_v<T, SessionHistoryItemUserInput>) return kItemUserInput;
        if constexpr (std::is_same_v<T, SessionHistoryItemUserMessage>) return kItemUserMessage;
        if constexpr (std::is_same_v<T, SessionHistoryItemLLMConversation>) {
          return kItemLLMConversation;
        }
        if constexpr (std::is_same_v<T, SessionHistoryItemLLMConversationGroup>) {
          return kItemLLMConversationGroup;
        }
        if constexpr (std::is_same_v<T, SessionHistoryItemActivityGroup>) {
          return kItemActivityGroup;
        }
        if constexpr (std::is_same_v<T, SessionHistoryItemStepCompleted>) {
          return kItemStepCompleted;
        }
        if constexpr (std::is_same_v<T, SessionHistoryItemCompaction>) return kItemCompaction;
        if constexpr (std::is_same_v<T, SessionHistoryItemSessionError>) return kItemSessionError;
        if constexpr (std::is_same_v<T, SessionHistoryItemChatSummary>) return kItemChatSummary;
        return {};
      },
      details);
}

base::Result<void> EncodeJson(std::string& out, int depth, const SessionHistoryItemDetails& value) {
  return std::visit(
      [&](const auto& details) -> base::Result<void> {
        using T = std::decay_t<decltype(details)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out += "null";
          return {};
        } else {
          return json::Encode(out, depth, details);
        }
      },
      value);
}

base::Result<void> DecodeJson(const json::Document& document, SessionHistoryItemDetails& value,
                              const std::string& path) {
  if (document.is_null()) {
    value = std::monostate{};
    return {};
  }
  return std::unexpected(json::TypeError(document, path, "entities.SessionHistoryItemDetails"));
}

bool IsEmptyJson(const SessionHistoryItemDetails& value) {
  return std::holds_alternative<std::monostate>(value);
}

}  // namespace entities

#include "schemas/rules/histories/summary.h"

#include "base/text.h"
#include "histories/v1/histories_types.pb.h"

namespace rules::histories {

std::string WorkflowSummaryText(std::span<const ::pubsub::v1::SessionHistoryItem> save_items) {
  for (const auto& item : save_items) {
    if (item.has_user_input() && item.user_input().has_input_intent()) {
      return item.user_input().input_intent().feedback();
    }
  }
  return {};
}

std::string CodingSummaryText(const common::v1::CodingSessionMetadata& metadata,
                              std::span<const ::pubsub::v1::CodingThreadEvent> events) {
  if (!base::IsBlank(metadata.title())) return metadata.title();
  for (const auto& event : events) {
    if (event.has_message() && event.message().role() == ::pubsub::v1::CODING_MESSAGE_ROLE_USER) {
      return event.message().text();
    }
  }
  return {};
}

std::optional<std::string> SummaryPlaintext(const std::string& text) {
  if (text.empty()) return std::nullopt;
  ::histories::v1::HistoryItem summary;
  summary.set_short_summary(text);
  return summary.SerializeAsString();
}

}  // namespace rules::histories

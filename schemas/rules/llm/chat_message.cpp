#include "schemas/rules/llm/chat_message.h"

namespace rules::llm {
namespace {

namespace v1 = ::llm::v1;

}  // namespace

v1::LLMChatMessageRole WireRole(std::string_view history_role) {
  if (history_role == kUserRole) return v1::LLM_CHAT_MESSAGE_ROLE_USER;
  if (history_role == kVirirRole) return v1::LLM_CHAT_MESSAGE_ROLE_VIRIR;
  return v1::LLM_CHAT_MESSAGE_ROLE_UNSPECIFIED;
}

std::optional<std::string_view> HistoryRole(int wire_role) {
  if (wire_role == v1::LLM_CHAT_MESSAGE_ROLE_USER) return kUserRole;
  if (wire_role == v1::LLM_CHAT_MESSAGE_ROLE_VIRIR) return kVirirRole;
  return std::nullopt;
}

std::string_view RoleLabel(int wire_role) {
  switch (wire_role) {
    case v1::LLM_CHAT_MESSAGE_ROLE_SYSTEM:
      return "System";
    case v1::LLM_CHAT_MESSAGE_ROLE_USER:
      return "User";
    case v1::LLM_CHAT_MESSAGE_ROLE_VIRIR:
      return "Assistant";
    default:
      return "Unspecified";
  }
}

v1::LLMChatFormatType SavedFormat(v1::LLMChatFormatType format) {
  return format == v1::LLM_CHAT_FORMAT_TYPE_UNSPECIFIED ? v1::LLM_CHAT_FORMAT_TYPE_TEXT : format;
}

std::optional<google::protobuf::Timestamp> WireTime(
    std::chrono::sys_time<std::chrono::nanoseconds> time) {
  if (time.time_since_epoch().count() == 0) return std::nullopt;
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  google::protobuf::Timestamp timestamp;
  timestamp.set_seconds(seconds.time_since_epoch().count());
  timestamp.set_nanos(static_cast<int32_t>((time - seconds).count()));
  return timestamp;
}

std::chrono::sys_seconds ConversationTime(const google::protobuf::Timestamp* time) {
  if (time == nullptr) return std::chrono::sys_seconds{};
  return std::chrono::sys_seconds{std::chrono::seconds{time->seconds()}};
}

}  // namespace rules::llm

#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include <google/protobuf/timestamp.pb.h>
#include "llm/v1/llm_types.pb.h"

namespace rules::llm {

// The roles of the agent's chat history.
inline constexpr std::string_view kUserRole = "user";
inline constexpr std::string_view kVirirRole = "virir";

// The wire role of a chat-history role: "user" and "virir" their values, anything else
// (compared exactly) unspecified.
::llm::v1::LLMChatMessageRole WireRole(std::string_view history_role);

// The chat-history role of a saved message that a rebuilt conversation keeps: "user" or
// "virir"; none for every other role, whose messages are left out.
std::optional<std::string_view> HistoryRole(int wire_role);

// How the desktop application labels a role: "Unspecified", "System", "User", "Assistant"
// (unknown numbers as unspecified).
std::string_view RoleLabel(int wire_role);

// What the desktop application says in place of a conversation's messages.
inline constexpr std::string_view kSealedMessagesNotice =
    "This session is encrypted. Unlock this device in Settings to read it.";
inline constexpr std::string_view kNoMessagesNotice = "No messages available";

// The format a chat message is saved with: its own, or plain text when it has none.
::llm::v1::LLMChatFormatType SavedFormat(::llm::v1::LLMChatFormatType format);

// A point in time on the wire: none for the zero time (the Unix epoch), else its seconds and
// nanoseconds.
std::optional<google::protobuf::Timestamp> WireTime(
    std::chrono::sys_time<std::chrono::nanoseconds> time);

// A conversation's time as the agent reads it back: in whole seconds (the nanoseconds
// dropped), and the zero time when the wire has none.
std::chrono::sys_seconds ConversationTime(const google::protobuf::Timestamp* time);

}  // namespace rules::llm

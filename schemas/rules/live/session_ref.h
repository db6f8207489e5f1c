#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "pubsub/v1/pubsub_types.pb.h"

// References to one running or stored session, and `DIRERI_SESSION_REF`, the reference a coding
// thread hands to the commands its coding CLI runs.
namespace rules::live {

using pubsub::v1::AttendanceResponseIntent;
using pubsub::v1::SessionRef;

inline constexpr std::string_view kSessionRefVariable = "DIRERI_SESSION_REF";

// A workflow agent's reference: its history id and the id of its workflow.
SessionRef WorkflowSessionRef(std::string_view history_id, std::string_view workflow_id);

// A coding thread's reference: its history id and its thread id.
SessionRef CodingThreadSessionRef(std::string_view history_id, std::string_view thread_id);

// The reference of `history_id` that a client builds from roll-call answers: only answers of
// agents that carry that history id count. A coding answer gives the thread id of its
// coding-thread item; any other kind counts as a workflow session and gives the workflow id of
// its summary. Fields missing from the first answer are taken from later ones. Nothing when no
// agent answered for the history id.
std::optional<SessionRef> SessionRefFromAnswers(std::span<const AttendanceResponseIntent> answers,
                                                std::string_view history_id);

// The canonical protobuf JSON of `ref`: lowerCamelCase names, the kind by its value name, empty
// fields left out.
base::Result<std::string> SessionRefToJson(const SessionRef& ref);

// "%s is not a session reference (%v); the diff opens without its thread."
std::string NotASessionReferenceWarning(std::string_view variable, std::string_view error);

struct SessionRefVariable {
  std::optional<SessionRef> session;  // The session the commands name, when there is one.
  std::string warning;  // For standard error when the value is not a reference; else empty.
};

// Reads `DIRERI_SESSION_REF` (`value` is nothing when the variable is unset). Unset and empty
// name no session; a value that is not the JSON of a reference to a history names no session
// and gives the warning.
SessionRefVariable ReadSessionRefVariable(std::optional<std::string_view> value,
                                          std::string_view variable = kSessionRefVariable);

}  // namespace rules::live

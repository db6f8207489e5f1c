#include "schemas/rules/live/session_ref.h"

#include <fmt/format.h>
#include <google/protobuf/util/json_util.h>

namespace rules::live {

using pubsub::v1::DEVICE_TYPE_VIRIR;
using pubsub::v1::VIRIR_SESSION_KIND_DIRECT_CODING;
using pubsub::v1::VIRIR_SESSION_KIND_WORKFLOW;

SessionRef WorkflowSessionRef(std::string_view history_id, std::string_view workflow_id) {
  SessionRef ref;
  ref.set_kind(VIRIR_SESSION_KIND_WORKFLOW);
  ref.set_history_id(std::string(history_id));
  ref.set_workflow_id(std::string(workflow_id));
  return ref;
}

SessionRef CodingThreadSessionRef(std::string_view history_id, std::string_view thread_id) {
  SessionRef ref;
  ref.set_kind(VIRIR_SESSION_KIND_DIRECT_CODING);
  ref.set_history_id(std::string(history_id));
  ref.set_thread_id(std::string(thread_id));
  return ref;
}

std::optional<SessionRef> SessionRefFromAnswers(std::span<const AttendanceResponseIntent> answers,
                                                std::string_view history_id) {
  if (history_id.empty()) return std::nullopt;
  std::optional<SessionRef> ref;
  for (const AttendanceResponseIntent& answer : answers) {
    if (answer.user().device_type() != DEVICE_TYPE_VIRIR || answer.history_id() != history_id) {
      continue;
    }
    if (!ref) {
      ref.emplace();
      ref->set_kind(answer.session_kind() == VIRIR_SESSION_KIND_DIRECT_CODING
                        ? VIRIR_SESSION_KIND_DIRECT_CODING
                        : VIRIR_SESSION_KIND_WORKFLOW);
      ref->set_history_id(std::string(history_id));
    }
    if (ref->kind() == VIRIR_SESSION_KIND_DIRECT_CODING) {
      if (!ref->thread_id().empty()) continue;
      for (const auto& item : answer.session_history_items()) {
        if (item.has_coding_thread() && !item.id().empty()) {
          ref->set_thread_id(item.id());
          break;
        }
      }
    } else if (ref->workflow_id().empty()) {
      ref->set_workflow_id(answer.workflow_session_summary().workflow_id());
    }
  }
  return ref;
}

base::Result<std::string> SessionRefToJson(const SessionRef& ref) {
  std::string json;
  const auto status = google::protobuf::util::MessageToJsonString(ref, &json);
  if (!status.ok()) return base::Fail(std::string(status.message()));
  return json;
}

std::string NotASessionReferenceWarning(std::string_view variable, std::string_view error) {
  return fmt::format("{} is not a session reference ({}); the diff opens without its thread.",
                     variable, error);
}

SessionRefVariable ReadSessionRefVariable(std::optional<std::string_view> value,
                                          std::string_view variable) {
  if (!value || value->empty()) return {};
  SessionRef ref;
  const auto status = google::protobuf::util::JsonStringToMessage(*value, &ref);
  if (!status.ok()) {
    return {std::nullopt, NotASessionReferenceWarning(variable, std::string(status.message()))};
  }
  if (ref.history_id().empty()) {
    return {std::nullopt, NotASessionReferenceWarning(variable, "it names no history id")};
  }
  return {std::move(ref), ""};
}

}  // namespace rules::live

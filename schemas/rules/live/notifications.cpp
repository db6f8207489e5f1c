#include "schemas/rules/live/notifications.h"

#include <fmt/format.h>

#include <filesystem>

#include "base/go_format.h"
#include "base/text.h"
#include "base/utf8.h"
#include "schemas/rules/coding/engine.h"
#include "schemas/rules/live/ansi.h"

namespace rules::live {

using namespace pubsub::v1;  // The SESSION_NOTIFICATION_KIND_ and CODING_THREAD_STATUS_ values.

namespace {

constexpr size_t kCodingBodyLimit = 300;
constexpr size_t kQuestionTextLimit = 285;
constexpr std::string_view kTapToAnswer = "Tap to answer.";

std::string_view LastPathElement(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string NotificationTitle(std::span<const std::string_view> parts,
                              std::string_view history_id) {
  std::string title;
  const auto add = [&](std::string_view part) {
    part = base::TrimSpace(part);
    if (part.empty()) return;
    if (!title.empty()) title += " | ";
    title += part;
  };
  for (std::string_view part : parts) add(part);
  add(base::LastCodePoints(history_id, 4));
  return title;
}

std::string WorkflowNotificationTitle(std::string_view workflow_title,
                                      std::string_view history_id) {
  const std::string_view parts[] = {workflow_title};
  return NotificationTitle(parts, history_id);
}

std::string CodingNotificationTitle(common::v1::CodingEngine engine, std::string_view session_name,
                                    std::string_view repo_key, std::string_view repo_path,
                                    std::string_view history_id) {
  const std::string_view engine_name = coding::EngineDisplayName(engine);
  if (!base::IsBlank(session_name)) {
    const std::string_view parts[] = {engine_name, session_name};
    return NotificationTitle(parts, "");
  }
  const std::string_view place = repo_key.empty() ? LastPathElement(repo_path) : repo_key;
  const std::string_view parts[] = {engine_name, place};
  return NotificationTitle(parts, history_id);
}

std::string CutCodingBody(std::string_view body) {
  return base::CutWithEllipsis(body, kCodingBodyLimit);
}

std::string ApprovalSubtitle(std::string_view tool_name) {
  return fmt::format("Allow {}?", tool_name);
}

std::string ApprovalBody(std::string_view description, std::string_view short_argument) {
  if (short_argument == description) return std::string(base::TrimSpace(description));
  return std::string(base::TrimSpace(fmt::format("{}\n{}", description, short_argument)));
}

std::string QuestionSubtitle(const CodingInteractionRequest& request) {
  const auto& questions = request.user_question().questions();
  if (questions.empty()) return "Question";
  const std::string_view header = base::TrimSpace(questions[0].header());
  return header.empty() ? "Question" : std::string(header);
}

std::string QuestionBody(const CodingInteractionRequest& request) {
  const auto& questions = request.user_question().questions();
  if (questions.empty()) {
    return std::string(base::TrimSpace(fmt::format("{}\n{}", request.description(), kTapToAnswer)));
  }
  std::string text = questions[0].question();
  for (const auto& option : questions[0].options()) text += "\n• " + option.label();
  if (questions.size() == 2) {
    text += "\n+1 more question";
  } else if (questions.size() > 2) {
    text += fmt::format("\n+{} more questions", questions.size() - 1);
  }
  return base::CutWithEllipsis(text, kQuestionTextLimit) + "\n" + std::string(kTapToAnswer);
}

std::string StepInputBody(std::string_view user_input_title, std::string_view step_title) {
  const std::string_view title = base::TrimSpace(user_input_title);
  if (!title.empty()) return std::string(title);
  return fmt::format("The step {} needs your input", base::Quote(step_title));
}

std::string SessionCompletedBody(std::string_view agent_name, std::string_view workflow_title) {
  return fmt::format("{} completed {}", agent_name, workflow_title);
}

std::string TurnCompletedBody(std::span<const std::string> assistant_texts) {
  for (auto it = assistant_texts.rbegin(); it != assistant_texts.rend(); ++it) {
    const std::string_view text = base::TrimSpace(*it);
    if (!text.empty()) return std::string(text);
  }
  return "";
}

std::optional<SessionNotificationKind> WorkflowWaitNotificationKind(
    NeedUserFeedbackType type, std::optional<routines::v1::RoutineMode> routine_mode) {
  switch (type) {
    case NEED_USER_FEEDBACK_TYPE_STEP_START:
      if (routine_mode) return SESSION_NOTIFICATION_KIND_ROUTINE_BLOCKED;
      return std::nullopt;
    case NEED_USER_FEEDBACK_TYPE_VIRIR_ASK:
      return routine_mode ? SESSION_NOTIFICATION_KIND_ROUTINE_BLOCKED
                          : SESSION_NOTIFICATION_KIND_NEED_INPUT;
    case NEED_USER_FEEDBACK_TYPE_VIRIR_CONVERSATION:
      if (routine_mode == routines::v1::ROUTINE_MODE_ORCHESTRATE) return std::nullopt;
      return SESSION_NOTIFICATION_KIND_CONVERSATION_TURN;
    default:
      return SESSION_NOTIFICATION_KIND_NEED_INPUT;
  }
}

std::optional<SessionNotificationKind> CodingStatusNotificationKind(CodingThreadStatus from,
                                                                    CodingThreadStatus to,
                                                                    bool has_message) {
  if (to == CODING_THREAD_STATUS_IDLE &&
      (from == CODING_THREAD_STATUS_RUNNING || from == CODING_THREAD_STATUS_WAITING_FOR_INPUT)) {
    return has_message ? SESSION_NOTIFICATION_KIND_SESSION_ERROR
                       : SESSION_NOTIFICATION_KIND_TURN_COMPLETED;
  }
  if (to == CODING_THREAD_STATUS_ERROR && from != CODING_THREAD_STATUS_ERROR) {
    return SESSION_NOTIFICATION_KIND_SESSION_ERROR;
  }
  return std::nullopt;
}

SessionNotification PrepareNotification(SessionNotification notification, std::string_view id,
                                        std::string_view agent_channel_user_id,
                                        const google::protobuf::Timestamp& created_at) {
  notification.set_id(std::string(id));
  notification.set_title(StripAnsi(notification.title()));
  notification.set_subtitle(StripAnsi(notification.subtitle()));
  notification.set_body(StripAnsi(notification.body()));
  notification.set_virir_channel_user_id(std::string(agent_channel_user_id));
  *notification.mutable_created_at() = created_at;
  return notification;
}

std::string_view SealedNotificationBody(SessionNotificationKind kind) {
  switch (kind) {
    case SESSION_NOTIFICATION_KIND_TOOL_APPROVAL:
      return "Waiting for your approval";
    case SESSION_NOTIFICATION_KIND_USER_QUESTION:
      return "Asked you a question";
    case SESSION_NOTIFICATION_KIND_NEED_INPUT:
    case SESSION_NOTIFICATION_KIND_ROUTINE_BLOCKED:
      return "Waiting for your input";
    case SESSION_NOTIFICATION_KIND_TURN_COMPLETED:
      return "Finished its turn";
    case SESSION_NOTIFICATION_KIND_SESSION_COMPLETED:
      return "Session completed";
    case SESSION_NOTIFICATION_KIND_SESSION_ERROR:
      return "Stopped with an error";
    case SESSION_NOTIFICATION_KIND_CONVERSATION_TURN:
      return "Replied and waits for your next message";
    default:
      return "Has an update";
  }
}

SessionNotification SealedPushCopy(const SessionNotification& notification) {
  SessionNotification copy = notification;
  const std::string_view parts[] = {"Encrypted session"};
  copy.set_title(NotificationTitle(parts, notification.session().history_id()));
  copy.clear_subtitle();
  copy.set_body(std::string(SealedNotificationBody(notification.kind())));
  return copy;
}

std::vector<std::string> ForegroundInstallationIds(std::span<const KnownMember> members) {
  std::vector<std::string> ids;
  for (const KnownMember& member : members) {
    if (member.device_type != DEVICE_TYPE_VIRIR && member.status == CHANNEL_USER_STATUS_ONLINE) {
      ids.push_back(member.id);
    }
  }
  return ids;
}

bool SomeoneViewsSession(std::span<const KnownMember> members, std::string_view history_id) {
  if (history_id.empty()) return false;
  for (const KnownMember& member : members) {
    if (member.device_type != DEVICE_TYPE_VIRIR && member.status == CHANNEL_USER_STATUS_ONLINE &&
        member.viewing_history_id == history_id) {
      return true;
    }
  }
  return false;
}

bool AwaitsResponse(SessionNotificationKind kind) {
  switch (kind) {
    case SESSION_NOTIFICATION_KIND_TOOL_APPROVAL:
    case SESSION_NOTIFICATION_KIND_USER_QUESTION:
    case SESSION_NOTIFICATION_KIND_NEED_INPUT:
    case SESSION_NOTIFICATION_KIND_CONVERSATION_TURN:
    case SESSION_NOTIFICATION_KIND_ROUTINE_BLOCKED:
      return true;
    default:
      return false;
  }
}

bool ShownRegardlessOfPreferences(SessionNotificationKind kind) {
  return kind == SESSION_NOTIFICATION_KIND_TOOL_APPROVAL ||
         kind == SESSION_NOTIFICATION_KIND_USER_QUESTION ||
         kind == SESSION_NOTIFICATION_KIND_ROUTINE_BLOCKED;
}

std::string NotificationIntentFailed(std::string_view error) {
  return fmt::format("Session notification intent failed: {}", error);
}
std::string NotificationPushFailed(std::string_view error) {
  return fmt::format("Session notification push failed: {}", error);
}
std::string SendNotificationError(std::string_view error) {
  return fmt::format("failed to send session notification: {}", error);
}
std::string ResolvedIntentFailed(std::string_view error) {
  return fmt::format("Session notification resolved intent failed: {}", error);
}
std::string NotificationResolveFailed(std::string_view error) {
  return fmt::format("Session notification resolve failed: {}", error);
}
std::string ResolveNotificationsError(std::string_view error) {
  return fmt::format("failed to resolve session notifications: {}", error);
}

}  // namespace rules::live

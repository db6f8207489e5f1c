#include "rules/sealing/notification_sealing.h"

#include "rules/sealing/text.h"

namespace rules::sealing {
namespace {

// The title of a notification: the parts and the last four characters of the history id, each
// trimmed, empty ones dropped, joined with " | ".
std::string NotificationTitle(std::string_view part, std::string_view history_id) {
  std::string title;
  for (std::string_view chunk : {part, LastCharacters(history_id, 4)}) {
    chunk = TrimSpace(chunk);
    if (chunk.empty()) continue;
    if (!title.empty()) title += " | ";
    title += chunk;
  }
  return title;
}

}  // namespace

bool PushCarriesSealedTexts(const SealingState& session) { return !session.is_clear(); }

std::string_view SealedNotificationBody(pubsub::v1::SessionNotificationKind kind) {
  switch (kind) {
    case pubsub::v1::SESSION_NOTIFICATION_KIND_TOOL_APPROVAL:
      return "Waiting for your approval";
    case pubsub::v1::SESSION_NOTIFICATION_KIND_USER_QUESTION:
      return "Asked you a question";
    case pubsub::v1::SESSION_NOTIFICATION_KIND_NEED_INPUT:
    case pubsub::v1::SESSION_NOTIFICATION_KIND_ROUTINE_BLOCKED:
      return "Waiting for your input";
    case pubsub::v1::SESSION_NOTIFICATION_KIND_TURN_COMPLETED:
      return "Finished its turn";
    case pubsub::v1::SESSION_NOTIFICATION_KIND_SESSION_COMPLETED:
      return "Session completed";
    case pubsub::v1::SESSION_NOTIFICATION_KIND_SESSION_ERROR:
      return "Stopped with an error";
    case pubsub::v1::SESSION_NOTIFICATION_KIND_CONVERSATION_TURN:
      return "Replied and waits for your next message";
    default:
      return "Has an update";
  }
}

pubsub::v1::SessionNotification WithSealedTexts(
    const pubsub::v1::SessionNotification& notification) {
  pubsub::v1::SessionNotification out = notification;
  out.set_title(NotificationTitle("Encrypted session", notification.session().history_id()));
  out.clear_subtitle();
  out.set_body(std::string(SealedNotificationBody(notification.kind())));
  return out;
}

}  // namespace rules::sealing

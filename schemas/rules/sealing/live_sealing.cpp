#include "schemas/rules/sealing/live_sealing.h"

#include "schemas/rules/sealing/scope.h"

namespace rules::sealing {

using pubsub::v1::ChannelEvent;
using pubsub::v1::ChannelMessage;

bool AlwaysTravelsInClear(const ChannelMessage& message) {
  switch (message.intent_case()) {
    case ChannelMessage::kAttendanceRequestIntent:
    case ChannelMessage::kTerminateSessionIntent:
    case ChannelMessage::kWorkflowsChangedIntent:
    case ChannelMessage::kWorkstationsChangedIntent:
      return true;
    case ChannelMessage::kAttendanceResponseIntent: {
      const auto& answer = message.attendance_response_intent();
      return answer.session_history_items_size() == 0 && !answer.has_workflow_session_summary();
    }
    default:
      return false;
  }
}

bool HasSealedMessage(const ChannelEvent& event) {
  return event.has_message() && event.message().has_sealed();
}

base::Result<ChannelEvent> SealChannelEvent(const ChannelEvent& event, const Keyring& keyring,
                                            const NonceSource& nonce) {
  if (!event.has_message()) return event;
  const ChannelMessage& message = event.message();
  if (message.has_sealed() || AlwaysTravelsInClear(message)) return event;

  ChannelMessage intent_only = message;
  intent_only.clear_from();
  auto sealed = Seal(keyring, LiveIntentScope(message.from().id(), event.id()), intent_only, nonce);
  if (!sealed) return std::unexpected(sealed.error());

  ChannelMessage outer;
  if (message.has_from()) *outer.mutable_from() = message.from();
  *outer.mutable_sealed() = std::move(*sealed);
  ChannelEvent out = event;  // same id and time
  *out.mutable_message() = std::move(outer);
  return out;
}

base::Result<ChannelEvent> OpenChannelEvent(const ChannelEvent& event, const Keyring& keyring) {
  if (!HasSealedMessage(event)) return event;
  const ChannelMessage& message = event.message();
  auto inner = Open<ChannelMessage>(keyring, LiveIntentScope(message.from().id(), event.id()),
                                    message.sealed());
  if (!inner) return std::unexpected(inner.error());

  ChannelMessage opened = std::move(*inner);
  opened.clear_from();
  opened.clear_sealed();
  if (message.has_from()) *opened.mutable_from() = message.from();
  ChannelEvent out = event;  // same id and time
  *out.mutable_message() = std::move(opened);
  return out;
}

}  // namespace rules::sealing

#include "virir/internal/agents/handlers/channel_publisher.h"

#include "pubsub/v1/pubsub_types.pb.h"
#include "virir/internal/agents/handlers/virir_state.h"
#include "virir/internal/networking/websocket_connection.h"
#include "virir/internal/networking/websocket_service.h"

namespace handlers {
namespace {

// The sender of the handler's publications: id, name and device type.
pubsub::v1::WorkflowChannelUser Sender(const entities::WorkflowChannelUser& member) {
  pubsub::v1::WorkflowChannelUser from;
  from.set_id(member.ID);
  from.set_name(member.Name);
  from.set_device_type(static_cast<pubsub::v1::DeviceType>(member.DeviceType));
  return from;
}

}  // namespace

base::Result<void> WebSocketPublisher::SendLeaveEvent(const base::Context& ctx,
                                                      networking::WebSocketConnection& connection,
                                                      const std::string& subject,
                                                      const entities::WorkflowChannelUser& member) {
  return service_.SendLeaveEvent(ctx, connection, subject, member);
}

base::Result<void> WebSocketPublisher::Close(networking::WebSocketConnection& connection) {
  return connection.Close();
}

base::Result<void> WebSocketPublisher::SendVoiceInputTransformResult(
    const base::Context& ctx, networking::WebSocketConnection& connection,
    const std::string& subject, const entities::WorkflowChannelUser& from,
    const VoiceInputTransformRequest& request, const std::string& text,
    const std::string& error_message) {
  return service_.SendVoiceInputTransformResultIntent(
      ctx, connection, subject, Sender(from), request.RequestID, request.WorkflowID, request.StepID,
      request.HistoryID, request.ThreadID, request.WorkstationID, request.RepoKey, text,
      error_message, request.TargetChannelUserID);
}

base::Result<void> WebSocketPublisher::SendUserFeedback(
    const base::Context& ctx, networking::WebSocketConnection& connection,
    const std::string& subject, const entities::WorkflowChannelUser& from,
    const entities::StepUserFeedbackIntent& feedback) {
  return service_.SendUserFeedbackIntent(ctx, connection, subject, Sender(from),
                                         feedback.WorkflowID, feedback.StepID, feedback.Feedback,
                                         feedback.HistoryId, feedback.MultimodalContent.get(),
                                         feedback.Type, feedback.Source, {}, feedback.Origin.get());
}

base::Result<void> WebSocketPublisher::SendClientAction(
    const base::Context& ctx, networking::WebSocketConnection& connection,
    const std::string& subject, const entities::WorkflowChannelUser& from,
    const entities::ClientActionIntent& action) {
  // A client action's sender is the whole agent member: online, with its last-seen time.
  pubsub::v1::WorkflowChannelUser sender = Sender(from);
  sender.set_device_type(pubsub::v1::DEVICE_TYPE_VIRIR);
  sender.set_status(pubsub::v1::CHANNEL_USER_STATUS_ONLINE);
  *sender.mutable_last_seen() = from.LastSeen.ToTimestamp();
  return service_.SendClientActionIntent(ctx, connection, subject, sender, action);
}

bool WebSocketPublisher::DeliverClientActionResult(
    const pubsub::v1::ClientActionResultIntent& result) {
  return service_.DeliverClientActionResult(result);
}

}  // namespace handlers

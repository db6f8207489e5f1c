#include "virir/internal/agents/transcript/publisher.h"

#include "base/context.h"
#include "virir/internal/networking/websocket_service.h"

namespace transcript {

ChannelPublisher::ChannelPublisher(networking::WebSocketService& service, ConnectionFunc connection,
                                   entities::WorkflowChannelUser agent)
    : service_(service), connection_(std::move(connection)), agent_(std::move(agent)) {}

base::Result<std::shared_ptr<networking::WebSocketConnection>> ChannelPublisher::Connection()
    const {
  std::shared_ptr<networking::WebSocketConnection> connection = connection_();
  if (connection == nullptr) return base::Fail("no live-channel connection");
  return connection;
}

pubsub::v1::WorkflowChannelUser ChannelPublisher::From() const {
  pubsub::v1::WorkflowChannelUser from;
  from.set_id(agent_.ID);
  from.set_name(agent_.Name);
  from.set_device_type(static_cast<pubsub::v1::DeviceType>(agent_.DeviceType));
  return from;
}

base::Result<void> ChannelPublisher::PublishHistoryUpdate(
    const std::string& subject, const networking::StepHistoryUpdate& update) {
  auto connection = Connection();
  if (!connection) return std::unexpected(connection.error());
  return service_.SendStepHistoryUpdateIntent(base::Context(), **connection, subject, From(),
                                              update);
}

base::Result<void> ChannelPublisher::PublishMessage(const std::string& subject,
                                                    pubsub::v1::ChannelMessage message) {
  auto connection = Connection();
  if (!connection) return std::unexpected(connection.error());
  *message.mutable_from() = From();
  return service_.SendChannelMessage(base::Context(), **connection, subject, std::move(message));
}

base::Result<void> ChannelPublisher::PublishAttendanceResponse(
    const std::string& subject, const std::vector<entities::SessionHistoryItem>& items,
    const std::string& history_id, std::int32_t kind,
    const entities::WorkflowSessionMetadata* metadata,
    const pubsub::v1::WorkflowSessionSummary* summary) {
  auto connection = Connection();
  if (!connection) return std::unexpected(connection.error());
  pubsub::v1::WorkflowChannelUser user = From();
  user.set_status(static_cast<pubsub::v1::ChannelUserStatus>(agent_.Status));
  *user.mutable_last_seen() = agent_.LastSeen.ToTimestamp();
  return service_.SendAttendanceResponseIntent(
      base::Context(), **connection, subject, user, items, history_id,
      static_cast<pubsub::v1::VirirSessionKind>(kind), metadata, summary);
}

}  // namespace transcript

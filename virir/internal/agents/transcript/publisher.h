#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "virir/internal/entities/channel.h"
#include "virir/internal/entities/history.h"
#include "virir/internal/networking/step_history_update.h"

namespace networking {
class WebSocketService;
class WebSocketConnection;
}  // namespace networking

namespace transcript {

// The publications of the transcript, each made as the agent's own channel user.
class Publisher {
 public:
  virtual ~Publisher() = default;

  virtual base::Result<void> PublishHistoryUpdate(const std::string& subject,
                                                  const networking::StepHistoryUpdate& update) = 0;
  // A message carrying one intent; the sender is filled in.
  virtual base::Result<void> PublishMessage(const std::string& subject,
                                            pubsub::v1::ChannelMessage message) = 0;
  virtual base::Result<void> PublishAttendanceResponse(
      const std::string& subject, const std::vector<entities::SessionHistoryItem>& items,
      const std::string& history_id, std::int32_t kind,
      const entities::WorkflowSessionMetadata* metadata,
      const pubsub::v1::WorkflowSessionSummary* summary) = 0;
};

// Publishes through the live-channel service on the session's current connection.
class ChannelPublisher final : public Publisher {
 public:
  using ConnectionFunc = std::function<std::shared_ptr<networking::WebSocketConnection>()>;

  // `agent`: the agent's channel user (id, name, device type, status, last seen).
  ChannelPublisher(networking::WebSocketService& service, ConnectionFunc connection,
                   entities::WorkflowChannelUser agent);

  base::Result<void> PublishHistoryUpdate(const std::string& subject,
                                          const networking::StepHistoryUpdate& update) override;
  base::Result<void> PublishMessage(const std::string& subject,
                                    pubsub::v1::ChannelMessage message) override;
  base::Result<void> PublishAttendanceResponse(
      const std::string& subject, const std::vector<entities::SessionHistoryItem>& items,
      const std::string& history_id, std::int32_t kind,
      const entities::WorkflowSessionMetadata* metadata,
      const pubsub::v1::WorkflowSessionSummary* summary) override;

 private:
  base::Result<std::shared_ptr<networking::WebSocketConnection>> Connection() const;
  pubsub::v1::WorkflowChannelUser From() const;

  networking::WebSocketService& service_;
  ConnectionFunc connection_;
  entities::WorkflowChannelUser agent_;
};

}  // namespace transcript

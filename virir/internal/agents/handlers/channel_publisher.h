#pragma once

#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/entities/channel.h"
#include "virir/internal/entities/content.h"
#include "virir/internal/entities/intent_kinds.h"
#include "virir/internal/entities/intents.h"

namespace networking {
class WebSocketConnection;
class WebSocketService;
}  // namespace networking

namespace pubsub::v1 {
class ClientActionResultIntent;
}  // namespace pubsub::v1

namespace handlers {

struct VoiceInputTransformRequest;

// The publications the handler itself makes on the live channel, each with the agent's member
// as sender. The live-channel service is the one in use; tests record them instead.
class ChannelPublisher {
 public:
  virtual ~ChannelPublisher() = default;

  virtual base::Result<void> SendLeaveEvent(const base::Context& ctx,
                                            networking::WebSocketConnection& connection,
                                            const std::string& subject,
                                            const entities::WorkflowChannelUser& member) = 0;
  // Closes the connection's current network connection.
  virtual base::Result<void> Close(networking::WebSocketConnection& connection) = 0;
  virtual base::Result<void> SendVoiceInputTransformResult(
      const base::Context& ctx, networking::WebSocketConnection& connection,
      const std::string& subject, const entities::WorkflowChannelUser& from,
      const VoiceInputTransformRequest& request, const std::string& text,
      const std::string& error_message) = 0;
  virtual base::Result<void> SendUserFeedback(const base::Context& ctx,
                                              networking::WebSocketConnection& connection,
                                              const std::string& subject,
                                              const entities::WorkflowChannelUser& from,
                                              const entities::StepUserFeedbackIntent& feedback) = 0;
  virtual base::Result<void> SendClientAction(const base::Context& ctx,
                                              networking::WebSocketConnection& connection,
                                              const std::string& subject,
                                              const entities::WorkflowChannelUser& from,
                                              const entities::ClientActionIntent& action) = 0;
  // Hands a device's result to the client action waiting for it; whether one took it.
  virtual bool DeliverClientActionResult(const pubsub::v1::ClientActionResultIntent& result) = 0;
};

// The publisher over the live-channel service.
class WebSocketPublisher final : public ChannelPublisher {
 public:
  explicit WebSocketPublisher(networking::WebSocketService& service) : service_(service) {}

  base::Result<void> SendLeaveEvent(const base::Context& ctx,
                                    networking::WebSocketConnection& connection,
                                    const std::string& subject,
                                    const entities::WorkflowChannelUser& member) override;
  base::Result<void> Close(networking::WebSocketConnection& connection) override;
  base::Result<void> SendVoiceInputTransformResult(const base::Context& ctx,
                                                   networking::WebSocketConnection& connection,
                                                   const std::string& subject,
                                                   const entities::WorkflowChannelUser& from,
                                                   const VoiceInputTransformRequest& request,
                                                   const std::string& text,
                                                   const std::string& error_message) override;
  base::Result<void> SendUserFeedback(const base::Context& ctx,
                                      networking::WebSocketConnection& connection,
                                      const std::string& subject,
                                      const entities::WorkflowChannelUser& from,
                                      const entities::StepUserFeedbackIntent& feedback) override;
  base::Result<void> SendClientAction(const base::Context& ctx,
                                      networking::WebSocketConnection& connection,
                                      const std::string& subject,
                                      const entities::WorkflowChannelUser& from,
                                      const entities::ClientActionIntent& action) override;
  bool DeliverClientActionResult(const pubsub::v1::ClientActionResultIntent& result) override;

 private:
  networking::WebSocketService& service_;
};

}  // namespace handlers

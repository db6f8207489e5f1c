#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "notifications/v1/notifications_api.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "schemas/services/client.h"
#include "virir/internal/networking/zeru/access_token.h"

namespace zeru {

// The agent's client of the notifications service: session pushes and scheduled reminders.
class NotificationsService {
 public:
  NotificationsService(std::shared_ptr<grpc::ChannelInterface> channel,
                       std::shared_ptr<AccessToken> token);

  // "failed to send session notification: %w".
  base::Result<void> Send(const base::Context& ctx,
                          const pubsub::v1::SessionNotification& notification,
                          const std::vector<std::string>& foreground_installation_ids) const;
  // "failed to resolve session notifications: %w".
  base::Result<void> Resolve(const base::Context& ctx, const pubsub::v1::SessionRef& session,
                             const std::vector<std::string>& notification_ids,
                             const std::vector<std::string>& foreground_installation_ids) const;
  // Sends the request unchanged. "failed to schedule notification: %w".
  base::Result<notifications::v1::ScheduleNotificationResponse> Schedule(
      const base::Context& ctx,
      const notifications::v1::ScheduleNotificationRequest& request) const;
  // "failed to list scheduled notifications: %w".
  base::Result<std::vector<notifications::v1::ScheduledNotification>> ListScheduled(
      const base::Context& ctx) const;
  // Whether the server canceled it. "failed to cancel scheduled notification: %w".
  base::Result<bool> CancelScheduled(const base::Context& ctx,
                                     const std::string& notification_id) const;

 private:
  services::Client client_;
  std::shared_ptr<AccessToken> token_;
};

}  // namespace zeru

#include "app/core/session_notification_preferences.h"

namespace core {

void SessionNotificationPreferences::adoptServerPreferences(
    const devices::v1::NotificationPreferences& preferences, std::string installation_id,
    GrpcAPIv1Client* grpc) {
  grpc_ = grpc;
  installation_id_ = std::move(installation_id);
  preferences_.Set(preferences);
}

void SessionNotificationPreferences::reset() {
  adoptServerPreferences(devices::v1::NotificationPreferences(), "", nullptr);
}

SessionNotificationPreferences& SessionNotificationPreferences::shared() {
  static SessionNotificationPreferences instance;
  return instance;
}

}  // namespace core

#pragma once

#include <string>

#include "app/core/publisher.h"
#include "devices/v1/devices_types.pb.h"

namespace core {

class GrpcAPIv1Client;

// This device's session-notification preferences as the server last gave them, with the
// installation id and API client that changes are saved through. Main thread; one
// process-wide instance.
class SessionNotificationPreferences {
 public:
  GrpcAPIv1Client* grpc() const { return grpc_; }
  const std::string& installationID() const { return installation_id_; }
  const devices::v1::NotificationPreferences& preferences() const { return preferences_.value(); }
  [[nodiscard]] Subscription subscribePreferences(
      std::function<void(const devices::v1::NotificationPreferences&)> callback) {
    return preferences_.Subscribe(std::move(callback));
  }

  // Stores all three; the preferences become the published value.
  void adoptServerPreferences(const devices::v1::NotificationPreferences& preferences,
                              std::string installation_id, GrpcAPIv1Client* grpc);
  // No client, no installation id, no defaults and no overrides.
  void reset();

  static SessionNotificationPreferences& shared();

 private:
  GrpcAPIv1Client* grpc_ = nullptr;
  std::string installation_id_;
  CurrentValue<devices::v1::NotificationPreferences> preferences_;
};

}  // namespace core

#pragma once

#include <optional>
#include <string>

#include "app/core/jwt_info.h"
#include "app/core/publisher.h"

namespace core {

// This Mac's member of the live channel.
struct ChannelUser {
  std::string id;
  std::string username;
};

// The app's live-channel client as the session context and the services here use it: this
// Mac's channel user, whether it is connected and signed in, and the sign-in with the
// credentials of a JWTInfo. Main thread.
class NATSWebSocketClient {
 public:
  virtual ~NATSWebSocketClient() = default;

  ChannelUser channelUser;
  // True while the channel is connected and signed in; a new subscriber gets the current value.
  CurrentValue<bool> channelConnectionPipeline{false};
  bool isConnected() const { return channelConnectionPipeline.value(); }

  virtual void connect(const JWTInfo& credentials) = 0;
  virtual void disconnect() = 0;
  // Publishes an attendance request on the account subject.
  virtual void sendRollCall() = 0;
  // Tells the account's devices that the workstation list changed.
  virtual void sendWorkstationsChanged(const std::string& account_subject) = 0;
};

// The live channel until its client is built: it never connects, and keeps the credentials it
// was given so callers can see that a sign-in was asked for.
class PendingLiveChannel final : public NATSWebSocketClient {
 public:
  void connect(const JWTInfo& credentials) override { lastCredentials = credentials; }
  void disconnect() override { channelConnectionPipeline.Set(false); }
  void sendRollCall() override {}
  void sendWorkstationsChanged(const std::string& /*account_subject*/) override {}

  std::optional<JWTInfo> lastCredentials;
};

}  // namespace core

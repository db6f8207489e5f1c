#pragma once

#include <grpcpp/channel.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "entities/channel.h"
#include "entities/time.h"
#include "networking/websocket_connection.h"
#include "networking/websocket_transport.h"
#include "networking/zeru/access_token.h"
#include "networking/zeru/content_sealing.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "services/client.h"
#include "users/v1/users_api.pb.h"

// The agent's own client of the live channel: the NATS client protocol spoken over one
// WebSocket per session.
namespace networking {

// The session's callback for every event delivered to it: the context, the opened event and
// the user id. It runs on the connection task, one event at a time, and must hand long work to
// another task.
using MessageHandler = std::function<void(
    const base::Context& ctx, const pubsub::v1::ChannelEvent& event, const std::string& user_id)>;

// Takes one whole printed line, final line feed included.
using LineSink = std::function<void(std::string_view line)>;

// The live-channel service: one per process, made by the networking manager. It fetches the
// channel credentials, makes connections, runs them, and holds the one publish step every event
// of the agent goes through.
class WebSocketService {
 public:
  struct Options {
    // Where the live channel's diagnostic lines go; standard output when empty.
    LineSink print;
    // The time join and leave events carry; the system clock when empty.
    entities::Clock now;
    // How WebSockets are dialled.
    WebSocketDialOptions dial;
  };

  // `channel`: the manager's gRPC connection (users API, GenerateJWT only); `token`: the
  // shared access token, read anew for every credential fetch; `sealing`: the process's content
  // sealing, null in a process without one (events then go out and come in unchanged).
  WebSocketService(std::shared_ptr<grpc::ChannelInterface> channel,
                   std::shared_ptr<zeru::AccessToken> token,
                   std::shared_ptr<zeru::ContentSealing> sealing, Options options = {});

  WebSocketService(const WebSocketService&) = delete;
  WebSocketService& operator=(const WebSocketService&) = delete;

  // The live-channel credentials (a user JWT and a 32-byte signing seed) of a channel user.
  // Fails with "GenerateJWT failed: %w", keeping the call's status.
  base::Result<users::v1::GenerateJWTResponse> GetJWTCredentials(
      const base::Context& ctx, const std::string& channel_user_id) const;

  // A connection to scheme://host/path ("ws" or "wss"; the path is "/ws" for every caller).
  // The WebSocket is dialled by HandleConnection once the credentials are at hand, so that the
  // server's sign-in timer never runs while they are fetched. Fails with "WebSocket connection
  // failed: %w" for an address that cannot be dialled.
  base::Result<std::shared_ptr<WebSocketConnection>> Connect(const base::Context& ctx,
                                                             std::string scheme, std::string host,
                                                             std::string path);

  // Runs the connection until the context ends (its error), an interrupt closes it in order
  // (no error), or a step fails before the first completed sign-in (that step's error). Fetches
  // the credentials (five attempts, 1, 2, 4 and 8 s apart), dials, signs in, subscribes to
  // "user.<user id>.workflows", announces the agent with a join event, delivers every incoming
  // event to `handler` (may be empty) and reconnects for as long as it runs. `ready` (may be
  // null) is closed at the first completed sign-in.
  base::Result<void> HandleConnection(const base::Context& ctx, WebSocketConnection& connection,
                                      const std::string& user_id,
                                      const entities::WorkflowChannelUser& channel_user,
                                      MessageHandler handler, std::shared_ptr<ReadySignal> ready);

  // The one publish step of every event: sealed for the connection's session where it seals,
  // framed as PUB on `subject`, written under the send lock, then a 10 ms pause. Fails with
  // "failed to seal channel message: %w", "failed to marshal protobuf message: %w", "payload
  // size %d bytes exceeds NATS server MaxPayload limit of %d bytes", "invalid subject %q" or
  // "failed to send WebSocket message: %w" (ErrReconnecting while CONNECT is not written on the
  // current WebSocket).
  base::Result<void> publishProtobufMessage(const base::Context& ctx,
                                            WebSocketConnection& connection,
                                            const std::string& subject,
                                            const pubsub::v1::ChannelEvent& event);

  // Publishes this agent's leave event (status OFFLINE) on `subject`.
  base::Result<void> SendLeaveEvent(const base::Context& ctx, WebSocketConnection& connection,
                                    const std::string& subject,
                                    const entities::WorkflowChannelUser& channel_user);

  // Replaces the content sealing. Not locked: call it before Connect.
  void SetContentSealing(std::shared_ptr<zeru::ContentSealing> sealing);

  // This agent's join event (status ONLINE), with a new random UUID and the current time.
  pubsub::v1::ChannelEvent joinEvent(const entities::WorkflowChannelUser& channel_user) const;

 private:
  enum class Wake { kContext, kInterrupt, kFrame, kDone };
  // How a wait of the reconnect loop ended.
  enum class Pause { kElapsed, kContext, kInterrupt };

  struct SignIn {
    bool first_done = false;
    std::shared_ptr<ReadySignal> ready;
  };

  base::Result<users::v1::GenerateJWTResponse> FetchCredentials(
      const base::Context& ctx, const std::string& channel_user_id) const;
  base::Result<std::shared_ptr<WebSocketTransport>> Dial(const base::Context& ctx,
                                                         const WebSocketConnection& connection);
  // Makes `transport` the connection's current WebSocket and starts its reader.
  void Install(WebSocketConnection& connection, std::shared_ptr<WebSocketTransport> transport);
  void startMessageReader(WebSocketConnection& connection,
                          const std::shared_ptr<WebSocketTransport>& transport);

  // Waits for the first of: the context's end, an interrupt, a queued frame, the end of the
  // current WebSocket.
  Wake WaitForWork(const base::Context& ctx, WebSocketConnection& connection,
                   websocketMessage& frame);
  Pause WaitInterruptibly(const base::Context& ctx, WebSocketConnection& connection,
                          base::Clock::Duration duration);

  // Runs the reconnect loop; none after a successful reconnect (with `credentials` replaced),
  // the context's error, or kInterrupt when an interrupt came first.
  base::Result<std::optional<Wake>> reconnectLoop(const base::Context& ctx,
                                                  WebSocketConnection& connection,
                                                  users::v1::GenerateJWTResponse& credentials);
  base::Result<void> reconnectWebSocket(const base::Context& ctx, WebSocketConnection& connection);
  base::Result<void> closeInOrder(const base::Context& ctx, WebSocketConnection& connection);

  base::Result<void> handleMessage(const base::Context& ctx, WebSocketConnection& connection,
                                   websocketMessage& frame,
                                   const users::v1::GenerateJWTResponse& credentials,
                                   const MessageHandler& handler, SignIn& sign_in);
  base::Result<void> handleProtocolMessage(const base::Context& ctx,
                                           WebSocketConnection& connection, std::string_view piece,
                                           const users::v1::GenerateJWTResponse& credentials,
                                           const MessageHandler& handler, SignIn& sign_in);
  base::Result<void> sendConnectMessageWithJWT(WebSocketConnection& connection,
                                               const ServerInfo& info,
                                               const users::v1::GenerateJWTResponse& credentials);
  base::Result<void> completeSignIn(const base::Context& ctx, WebSocketConnection& connection,
                                    const MessageHandler& handler, SignIn& sign_in);
  void handleNATSMessage(const base::Context& ctx, WebSocketConnection& connection,
                         std::string_view piece, const MessageHandler& handler);

  pubsub::v1::WorkflowChannelUser ChannelUserProto(const entities::WorkflowChannelUser& user,
                                                   pubsub::v1::ChannelUserStatus status) const;
  pubsub::v1::ChannelEvent NewEvent() const;
  void Print(std::string_view line) const;
  // A wait on the context's clock that its end does not cut short.
  static void Sleep(const base::Context& ctx, base::Clock::Duration duration);

  services::Client client_;
  std::shared_ptr<zeru::AccessToken> token_;
  std::shared_ptr<zeru::ContentSealing> content_sealing_;
  Options options_;
};

}  // namespace networking

#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "schemas/services/client.h"
#include "virir/internal/entities/channel.h"
#include "virir/internal/entities/intent_kinds.h"
#include "virir/internal/entities/time.h"
#include "virir/internal/networking/websocket_connection.h"
#include "virir/internal/networking/websocket_transport.h"

// The messages and records the operations take are declared here; their headers are included
// where they are built or read (websocket_intents.h has the intents' own).
namespace common::v1 {
class SessionPeer;
class SystemVoiceResponseConfig;
}  // namespace common::v1

namespace pubsub::v1 {
class ChannelEvent;
class ChannelMessage;
class ClientActionIntent;
class ClientActionResultIntent;
class CodingThreadContextContentIntent;
class SessionNotification;
class SessionRef;
class SessionVoiceStreamingResultIntent;
class StepLLMStreamingIntent;
class VoiceResponseAudioStreamIntent;
class VoiceResponseTarget;
class WorkflowChannelUser;
class WorkflowSessionSummary;
enum VirirSessionKind : int;
}  // namespace pubsub::v1

namespace users::v1 {
class GenerateJWTResponse;
}  // namespace users::v1

namespace entities {
struct ClientActionIntent;
struct ForkOrigin;
struct MultimodalContent;
struct SessionHistoryItem;
struct SessionPeer;
struct WorkflowSessionMetadata;
}  // namespace entities

namespace zeru {
class AccessToken;
class ContentSealing;
}  // namespace zeru

// The agent's own client of the live channel: the NATS client protocol spoken over one
// WebSocket per session.
namespace networking {

struct StepHistoryUpdate;

// The session's callback for every event delivered to it: the context, the opened event and
// the user id. It runs on the connection task, one event at a time, and must hand long work to
// another task.
using MessageHandler = std::function<void(
    const base::Context& ctx, const pubsub::v1::ChannelEvent& event, const std::string& user_id)>;

// How a WebSocketService prints, tells the time, dials and paces its publishes.
struct WebSocketServiceOptions {
  // Where the live channel's diagnostic lines go; standard output when empty. Each line reaches
  // it as one line made safe by base::PrintableOutputLine.
  LineSink print;
  // The time join and leave events carry; the system clock when empty.
  entities::Clock now;
  // How WebSockets are dialled.
  WebSocketDialOptions dial;
  // The pause after each successful publish, outside the send lock: one task that publishes
  // in a loop sends at most about 100 events a second. Zero only for measuring the client.
  std::chrono::nanoseconds publish_pause = std::chrono::milliseconds(10);
};

// The live-channel service: one per process, made by the networking manager. It fetches the
// channel credentials, makes connections, runs them, and holds the one publish step every event
// of the agent goes through.
class WebSocketService {
 public:
  using Options = WebSocketServiceOptions;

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
  // framed as PUB on `subject`, written under the send lock, then the publish pause (10 ms). Fails
  // with "failed to seal channel message: %w", "failed to marshal protobuf message: %w", "payload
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

  // --- Intents (websocket_intents.h) ---
  //
  // Every operation builds its channel message with the builder of the same name
  // (websocket_intents.h), wraps it in an event with a new random UUID and the current time,
  // and publishes it on `subject` through publishProtobufMessage, whose error it returns
  // unchanged. A builder's error is returned before anything is sent. Optional arguments are
  // pointers; null leaves the field unset.

  // A message the caller prepared (its sender included).
  base::Result<void> publishChannelMessage(const base::Context& ctx,
                                           WebSocketConnection& connection,
                                           const std::string& subject,
                                           pubsub::v1::ChannelMessage message);
  base::Result<void> SendChannelMessage(const base::Context& ctx, WebSocketConnection& connection,
                                        const std::string& subject,
                                        pubsub::v1::ChannelMessage message);
  base::Result<void> SendCodingMessage(const base::Context& ctx, WebSocketConnection& connection,
                                       const std::string& subject,
                                       pubsub::v1::ChannelMessage message);

  // The session's start. Sender and `virir` are the agent (id, name, history id, last seen;
  // VIRIR, ONLINE), `workstation` the workstation (WORKSTATION, ONLINE); the entities' own
  // device type and status are not used.
  base::Result<void> SendStartingWorkflowIntent(
      const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
      const entities::WorkflowChannelUser& agent, const entities::WorkflowChannelUser& workstation,
      const std::string& workflow_id, const entities::ForkOrigin* fork_origin,
      const entities::WorkflowSessionMetadata* metadata, bool resumed);

  base::Result<void> SendUserFeedbackIntent(
      const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
      const pubsub::v1::WorkflowChannelUser& from, const std::string& workflow_id,
      const std::string& step_id, const std::string& feedback, const std::string& history_id,
      const entities::MultimodalContent* content, entities::UserFeedbackType type,
      entities::UserInputSource source, const std::vector<std::string>& tool_item_ids,
      const entities::SessionPeer* origin);

  base::Result<void> SendWorkflowUserMessageResultIntent(
      const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
      const pubsub::v1::WorkflowChannelUser& from, const std::string& workflow_id,
      const std::string& history_id, const std::string& command_id, bool accepted,
      const std::string& error_message);

  base::Result<void> SendSessionMessageResultIntent(
      const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
      const pubsub::v1::WorkflowChannelUser& from, const std::string& target_history_id,
      const std::string& command_id, bool accepted, const std::string& error_message,
      const common::v1::SessionPeer* target);

  base::Result<void> SendToolControlResultIntent(
      const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
      const pubsub::v1::WorkflowChannelUser& from, const std::string& workflow_id,
      const std::string& history_id, const std::string& history_item_id,
      const std::string& command_id, bool accepted, const std::string& error_message);

  base::Result<void> SendSessionModelOverrideResultIntent(
      const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
      const pubsub::v1::WorkflowChannelUser& from, const std::string& workflow_id,
      const std::string& history_id, const std::string& command_id, bool accepted,
      const std::string& error_message);

  base::Result<void> SendVoiceInputTransformResultIntent(
      const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
      const pubsub::v1::WorkflowChannelUser& from, const std::string& request_id,
      const std::string& workflow_id, const std::string& step_id, const std::string& history_id,
      const std::string& thread_id, const std::string& workstation_id, const std::string& repo_key,
      const std::string& transformed_text, const std::string& error_message,
      const std::string& target_channel_user_id);

  base::Result<void> SendVoiceResponseGenerationRequestIntent(
      const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
      const pubsub::v1::WorkflowChannelUser& from, const std::string& request_id,
      const std::string& target_channel_user_id, const std::string& target_agent_channel_user_id,
      const std::string& text, const pubsub::v1::VoiceResponseTarget* target,
      const common::v1::SystemVoiceResponseConfig* system_config);

  base::Result<void> SendVoiceResponseAudioStreamIntent(
      const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
      const pubsub::v1::WorkflowChannelUser& from,
      const pubsub::v1::VoiceResponseAudioStreamIntent& intent);

  // A roll-call answer. It travels in clear when it carries neither items nor a summary. Fails
  // with "failed to convert session history items to proto: %w" before anything is sent.
  base::Result<void> SendAttendanceResponseIntent(
      const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
      const pubsub::v1::WorkflowChannelUser& from,
      const std::vector<entities::SessionHistoryItem>& items, const std::string& history_id,
      pubsub::v1::VirirSessionKind session_kind, const entities::WorkflowSessionMetadata* metadata,
      const pubsub::v1::WorkflowSessionSummary* summary);

  // A roll call; always in clear.
  base::Result<void> SendAttendanceRequestIntent(const base::Context& ctx,
                                                 WebSocketConnection& connection,
                                                 const std::string& subject,
                                                 const pubsub::v1::WorkflowChannelUser& from);

  base::Result<void> SendToolStreamingUpdateIntent(
      const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
      const pubsub::v1::WorkflowChannelUser& from, const std::string& workflow_id,
      const std::string& step_id, const std::string& history_item_id,
      const std::string& tool_output_type, const std::string& raw_tool_output);

  base::Result<void> SendLLMStreamingUpdateIntent(const base::Context& ctx,
                                                  WebSocketConnection& connection,
                                                  const std::string& subject,
                                                  const pubsub::v1::WorkflowChannelUser& from,
                                                  const pubsub::v1::StepLLMStreamingIntent& intent);

  // Fails with the error of StepHistoryUpdate::Proto before anything is sent.
  base::Result<void> SendStepHistoryUpdateIntent(const base::Context& ctx,
                                                 WebSocketConnection& connection,
                                                 const std::string& subject,
                                                 const pubsub::v1::WorkflowChannelUser& from,
                                                 const StepHistoryUpdate& update);

  base::Result<void> SendSessionVoiceStreamingResultIntent(
      const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
      const pubsub::v1::WorkflowChannelUser& from,
      const pubsub::v1::SessionVoiceStreamingResultIntent& intent);

  base::Result<void> SendSessionNotificationIntent(
      const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
      const pubsub::v1::WorkflowChannelUser& from,
      const pubsub::v1::SessionNotification& notification);

  base::Result<void> SendSessionNotificationResolvedIntent(
      const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
      const pubsub::v1::WorkflowChannelUser& from, const pubsub::v1::SessionRef& session,
      const std::vector<std::string>& notification_ids);

  base::Result<void> SendSessionErrorIntent(
      const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
      const pubsub::v1::WorkflowChannelUser& from, const std::string& workflow_id,
      const std::string& history_id, const std::string& error_message, const std::string& step_id);

  // The first action the entity holds (document, workflow, upsert repo, remove repo, device
  // name, use, inbox, screen), without a request id: no answer is expected. Fails with "client
  // action intent has no action" without sending anything.
  base::Result<void> SendClientActionIntent(const base::Context& ctx,
                                            WebSocketConnection& connection,
                                            const std::string& subject,
                                            const pubsub::v1::WorkflowChannelUser& from,
                                            const entities::ClientActionIntent& action);

  base::Result<void> SendCodingThreadContextContentIntent(
      const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
      const pubsub::v1::WorkflowChannelUser& from,
      const pubsub::v1::CodingThreadContextContentIntent& intent);

  // Asks a device to act and waits for its result until the context ends (give it a deadline).
  // Sets the intent's `request_id` to a new random UUID (the caller sees it). The result comes
  // back whatever its status. Fails with "send client action: %w" or "the device did not
  // answer: %w" (the context's error).
  base::Result<pubsub::v1::ClientActionResultIntent> RequestClientAction(
      const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
      const pubsub::v1::WorkflowChannelUser& from, pubsub::v1::ClientActionIntent& intent);

  // Hands a received result to the request waiting under its request id; true when one took
  // it. A second result with the same id, a late one and one without an id are refused. Never
  // blocks. The connection calls it for every result it receives; a result it takes does not
  // reach the session's handler.
  bool DeliverClientActionResult(const pubsub::v1::ClientActionResultIntent& result);

 private:
  using Wake = WebSocketConnection::Wake;
  using Pause = WebSocketConnection::Pause;

  struct SignIn {
    bool first_done = false;
    std::shared_ptr<ReadySignal> ready;
  };

  base::Result<users::v1::GenerateJWTResponse> FetchCredentials(
      const base::Context& ctx, const std::string& channel_user_id) const;
  base::Result<std::shared_ptr<WebSocketTransport>> Dial(const base::Context& ctx,
                                                         const WebSocketConnection& connection);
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
  base::Result<void> sendConnectMessageWithJWT(const base::Context& ctx,
                                               WebSocketConnection& connection,
                                               const ServerInfo& info,
                                               const users::v1::GenerateJWTResponse& credentials);
  base::Result<void> completeSignIn(const base::Context& ctx, WebSocketConnection& connection,
                                    const MessageHandler& handler, SignIn& sign_in);
  void handleNATSMessage(const base::Context& ctx, WebSocketConnection& connection,
                         std::string_view piece, const MessageHandler& handler);

  pubsub::v1::ChannelEvent NewEvent() const;
  void Print(std::string_view line) const;
  // A wait on the context's clock that its end does not cut short.
  static void Sleep(const base::Context& ctx, base::Clock::Duration duration);

  // One waiting client action's reply queue: a single slot.
  struct ClientActionReply;

  // Publishes a message a builder made, or returns the builder's error.
  base::Result<void> publishBuilt(const base::Context& ctx, WebSocketConnection& connection,
                                  const std::string& subject,
                                  base::Result<pubsub::v1::ChannelMessage> message);

  services::Client client_;
  std::shared_ptr<zeru::AccessToken> token_;
  // The waiting client actions by request id; an entry lives only while its request waits.
  std::mutex client_action_mutex_;
  std::map<std::string, std::shared_ptr<ClientActionReply>, std::less<>> clientActionReplies_;
  std::shared_ptr<zeru::ContentSealing> content_sealing_;
  Options options_;
};

}  // namespace networking

#include "virir/internal/networking/websocket_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/go_format.h"
#include "base/text.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "schemas/rules/ids/uuid.h"
#include "schemas/rules/live/subjects.h"
#include "users/v1/users_api.grpc.pb.h"
#include "virir/internal/entities/serializers/pubsub.h"
#include "virir/internal/networking/nats_protocol.h"
#include "virir/internal/networking/reconnect_wait.h"
#include "virir/internal/networking/zeru/access_token.h"
#include "virir/internal/networking/zeru/call.h"
#include "virir/internal/networking/zeru/content_sealing.h"

namespace networking {

namespace {

namespace pv = pubsub::v1;
namespace uv = users::v1;
using std::chrono::seconds;

constexpr int kCredentialAttempts = 5;
constexpr auto kLeavePause = std::chrono::milliseconds(100);
constexpr auto kCloseWait = seconds(1);
constexpr double kBytesPerMB = 1048576.0;

void PrintToStandardOutput(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// `sink` given each line as one safe line (base::PrintableOutputLine): the lines carry server
// texts, and standard output is also the credential channel.
LineSink OneSafeLineEach(LineSink sink) {
  return [sink = std::move(sink)](std::string_view line) { sink(base::PrintableOutputLine(line)); };
}

// This agent as its join and leave events describe it: the entity's id, name and last seen, as
// an agent with `status`, without a history id.
pv::WorkflowChannelUser AgentMember(entities::WorkflowChannelUser user,
                                    entities::ChannelUserStatus status) {
  user.DeviceType = entities::DeviceType::kVirir;
  user.Status = status;
  user.HistoryID.clear();
  return *serializers::ChannelUserToProto(&user);
}

}  // namespace

WebSocketService::WebSocketService(std::shared_ptr<grpc::ChannelInterface> channel,
                                   std::shared_ptr<zeru::AccessToken> token,
                                   std::shared_ptr<zeru::ContentSealing> sealing, Options options)
    : client_(services::MakeClient<uv::UsersAPI>(std::move(channel))),
      token_(std::move(token)),
      content_sealing_(std::move(sealing)),
      options_(std::move(options)) {
  options_.print =
      OneSafeLineEach(options_.print ? std::move(options_.print) : LineSink(PrintToStandardOutput));
  if (!options_.now) options_.now = entities::Time::Now;
}

void WebSocketService::SetContentSealing(std::shared_ptr<zeru::ContentSealing> sealing) {
  content_sealing_ = std::move(sealing);
}

void WebSocketService::Print(std::string_view line) const { options_.print(line); }

void WebSocketService::Sleep(const base::Context& ctx, base::Clock::Duration duration) {
  base::Context(ctx.shared_clock()).SleepFor(duration);
}

// --- Credentials and dialling ---

base::Result<uv::GenerateJWTResponse> WebSocketService::GetJWTCredentials(
    const base::Context& ctx, const std::string& channel_user_id) const {
  uv::GenerateJWTRequest request;
  request.set_channel_user_id(channel_user_id);
  auto response =
      zeru::Call<uv::GenerateJWTResponse>(client_, "GenerateJWT", request, ctx, *token_);
  if (!response) return base::Wrap(response, "GenerateJWT failed");
  return response;
}

base::Result<uv::GenerateJWTResponse> WebSocketService::FetchCredentials(
    const base::Context& ctx, const std::string& channel_user_id) const {
  auto response = GetJWTCredentials(ctx, channel_user_id);
  if (!response) return response;
  if (response->ByteSizeLong() == 0) return base::Fail("GenerateJWT returned an empty response");
  return response;
}

base::Result<std::shared_ptr<WebSocketConnection>> WebSocketService::Connect(const base::Context&,
                                                                             std::string scheme,
                                                                             std::string host,
                                                                             std::string path) {
  if (scheme != "ws" && scheme != "wss") {
    return base::Fail("WebSocket connection failed: unsupported WebSocket scheme " +
                      base::Quote(scheme));
  }
  if (host.empty()) return base::Fail("WebSocket connection failed: no host");
  return WebSocketConnection::Make(
      this, WebSocketAddress{std::move(scheme), std::move(host), std::move(path)});
}

base::Result<std::shared_ptr<WebSocketTransport>> WebSocketService::Dial(
    const base::Context& ctx, const WebSocketConnection& connection) {
  auto transport = WebSocketTransport::Dial(ctx, connection.address(), options_.dial);
  if (!transport) return std::unexpected(transport.error());
  return std::shared_ptr<WebSocketTransport>(std::move(*transport));
}

// --- The connection task ---

base::Result<void> WebSocketService::HandleConnection(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& user_id,
    const entities::WorkflowChannelUser& channel_user, MessageHandler handler,
    std::shared_ptr<ReadySignal> ready) {
  connection.Begin(user_id, channel_user, rules::live::AccountSubject(user_id));
  struct Handling {
    WebSocketConnection& connection;
    ~Handling() { connection.End(); }
  } handling{connection};

  // The credentials come first: the server's sign-in timer starts when the WebSocket opens.
  uv::GenerateJWTResponse credentials;
  for (int attempt = 1;; ++attempt) {
    auto fetched = FetchCredentials(ctx, channel_user.ID);
    if (fetched) {
      credentials = std::move(*fetched);
      break;
    }
    if (attempt == kCredentialAttempts) {
      return std::unexpected(fetched.error().Wrap(
          fmt::format("failed to get WebSocket credentials after {} attempts", attempt)));
    }
    const seconds wait(1LL << (attempt - 1));
    Print(fmt::format("Failed to get WebSocket credentials: {}; retrying in {}s...\n",
                      fetched.error().message(), wait.count()));
    if (!ctx.SleepFor(wait)) return std::unexpected(*ctx.Err());
  }

  SignIn sign_in{false, std::move(ready)};

  auto transport = Dial(ctx, connection);
  if (!transport) return base::Wrap(transport, "WebSocket connection failed");
  connection.Install(std::move(*transport), options_.print);

  while (true) {
    websocketMessage frame;
    switch (connection.WaitForWork(ctx, frame)) {
      case Wake::kContext:
        return std::unexpected(*ctx.Err());
      case Wake::kInterrupt:
        return closeInOrder(ctx, connection);
      case Wake::kDone: {
        auto reconnected = reconnectLoop(ctx, connection, credentials);
        if (!reconnected) return std::unexpected(reconnected.error());
        if (*reconnected == Wake::kInterrupt) return closeInOrder(ctx, connection);
        break;
      }
      case Wake::kFrame: {
        if (!connection.IsCurrent(frame)) break;  // from an old WebSocket
        auto handled = handleMessage(ctx, connection, frame, credentials, handler, sign_in);
        if (handled) break;
        // A write cut short by the context's end reports the end itself.
        if (ctx.Done()) return std::unexpected(*ctx.Err());
        if (!sign_in.first_done) return handled;
        Print("WebSocket " + handled.error().message() + "\n");
        if (!handled.error().Is(ErrNATS)) (void)connection.Close();
        break;
      }
    }
  }
}

base::Result<std::optional<WebSocketService::Wake>> WebSocketService::reconnectLoop(
    const base::Context& ctx, WebSocketConnection& connection,
    uv::GenerateJWTResponse& credentials) {
  for (int k = 0;; ++k) {
    switch (connection.WaitInterruptibly(ctx, ReconnectWait(k))) {
      case Pause::kContext:
        return std::unexpected(*ctx.Err());
      case Pause::kInterrupt:
        return std::optional<Wake>(Wake::kInterrupt);
      case Pause::kElapsed:
        break;
    }
    auto fresh = FetchCredentials(ctx, connection.channelUser().ID);
    if (!fresh) {
      Print("❌ Failed to refresh WebSocket credentials: " + fresh.error().message() + "\n");
      continue;
    }
    auto reconnected = reconnectWebSocket(ctx, connection);
    if (reconnected) {
      credentials = std::move(*fresh);
      return std::optional<Wake>();
    }
    if (connection.TakeInterrupt()) return std::optional<Wake>(Wake::kInterrupt);
    Print(fmt::format("❌ Reconnect attempt {} failed: {}\n", k + 1, reconnected.error().message()));
  }
}

base::Result<void> WebSocketService::reconnectWebSocket(const base::Context& ctx,
                                                        WebSocketConnection& connection) {
  if (auto begun = connection.BeginReconnect(ctx); !begun) return begun;
  struct End {
    WebSocketConnection& connection;
    ~End() { connection.EndReconnect(); }
  } end{connection};

  (void)connection.Close();
  auto transport = Dial(ctx, connection);
  if (!transport) return base::Wrap(transport, "WebSocket reconnection failed");
  connection.Install(std::move(*transport), options_.print);
  return {};
}

base::Result<void> WebSocketService::closeInOrder(const base::Context& ctx,
                                                  WebSocketConnection& connection) {
  // The WebSocket is already gone (an interrupt while reconnecting): nothing to close.
  if (connection.CurrentClosed()) return {};
  if (connection.signedIn()) {
    (void)SendLeaveEvent(ctx, connection, *connection.subject(), connection.channelUser());
    Sleep(ctx, kLeavePause);
  }
  auto written = connection.WriteClose(ctx, websocket_close::kNormalClosure);
  if (!written) return base::Wrap(written, "error during closing handshake");
  connection.WaitCurrentClosed(base::Context(ctx.shared_clock()).WithTimeout(kCloseWait));
  return {};
}

// --- Protocol lines ---

base::Result<void> WebSocketService::handleMessage(const base::Context& ctx,
                                                   WebSocketConnection& connection,
                                                   websocketMessage& frame,
                                                   const uv::GenerateJWTResponse& credentials,
                                                   const MessageHandler& handler, SignIn& sign_in) {
  // The reader queues whole pieces only: a piece cut across WebSocket messages was joined there.
  const NATSPieces split = splitNATSMessages(frame.data);

  for (const std::string_view piece : split.pieces) {
    auto handled = handleProtocolMessage(ctx, connection, piece, credentials, handler, sign_in);
    if (handled) continue;
    // After the first sign-in a server error line is only reported; the pieces after it in
    // the same frame are still read.
    if (sign_in.first_done && handled.error().Is(ErrNATS)) {
      Print("WebSocket " + handled.error().message() + "\n");
      continue;
    }
    return handled;
  }
  return {};
}

base::Result<void> WebSocketService::handleProtocolMessage(
    const base::Context& ctx, WebSocketConnection& connection, std::string_view piece,
    const uv::GenerateJWTResponse& credentials, const MessageHandler& handler, SignIn& sign_in) {
  // The first line decides (a MSG's payload follows it); every other piece is one line.
  const std::string_view line = base::TrimSpace(piece.substr(0, piece.find(nats::kCRLF)));
  switch (natsOperation(line)) {
    case NATSOperation::kInfo: {
      if (connection.authenticated()) return {};
      std::optional<ServerInfo> info = parseServerInfo(line);
      connection.SetServerInfo(info);
      if (!info) return {};
      auto sent = sendConnectMessageWithJWT(ctx, connection, *info, credentials);
      if (!sent) return base::Wrap(sent, "failed to send WebSocket CONNECT");
      return {};
    }
    case NATSOperation::kPong:
      if (!connection.authenticated()) return completeSignIn(ctx, connection, handler, sign_in);
      return {};
    case NATSOperation::kPing: {
      auto written = connection.WriteText(ctx, nats::kPongLine);
      if (!written) return base::Wrap(written, "failed to send WebSocket PONG");
      if (!connection.authenticated()) return completeSignIn(ctx, connection, handler, sign_in);
      return {};
    }
    case NATSOperation::kMsg:
      handleNATSMessage(ctx, connection, piece, handler);
      return {};
    case NATSOperation::kErr: {
      // The server's text, cut: the error ends up in log lines.
      const base::ValueForError text = base::CutForError(line);
      return base::Fail(ErrNATS, std::string(ErrNATS.name()) + ": " + text.text + text.note);
    }
    case NATSOperation::kOther:
      return {};
  }
  return {};
}

base::Result<void> WebSocketService::sendConnectMessageWithJWT(
    const base::Context& ctx, WebSocketConnection& connection, const ServerInfo& info,
    const uv::GenerateJWTResponse& credentials) {
  std::string signature;
  if (!info.Nonce.empty() && !credentials.seed().empty()) {
    signature = signNonce(info.Nonce, credentials.seed()).value_or("");
  }
  return connection.WriteConnect(ctx, connectMessage(credentials.jwt(), signature));
}

base::Result<void> WebSocketService::completeSignIn(const base::Context& ctx,
                                                    WebSocketConnection& connection,
                                                    const MessageHandler& handler,
                                                    SignIn& sign_in) {
  const base::Result<std::string> account = connection.subject();
  if (!account) {
    return std::unexpected(account.error().Wrap("failed to subscribe to WebSocket subject"));
  }
  const std::string& subject = *account;
  auto written = connection.WriteText(ctx, subscribeLine(subject));
  if (!written) return base::Wrap(written, "failed to subscribe to WebSocket subject");
  const pv::ChannelEvent join = joinEvent(connection.channelUser());
  auto published = publishProtobufMessage(ctx, connection, subject, join);
  if (!published) return base::Wrap(published, "failed to send WebSocket join event");
  connection.MarkSignedIn();
  sign_in.first_done = true;
  if (sign_in.ready) sign_in.ready->Close();
  if (handler) handler(ctx, join, connection.userID());
  return {};
}

void WebSocketService::handleNATSMessage(const base::Context& ctx, WebSocketConnection& connection,
                                         std::string_view piece, const MessageHandler& handler) {
  const std::optional<std::string_view> payload = natsMessagePayload(piece);
  if (!payload) return;
  pv::ChannelEvent event;
  if (!event.ParseFromArray(payload->data(), static_cast<int>(payload->size()))) return;
  std::optional<pv::ChannelEvent> opened = zeru::OpenLive(
      content_sealing_.get(), ctx, connection.historyID(), connection.channelUser().ID, event);
  if (!opened) return;
  // A device's answer to a client action goes to the request that waits for it.
  if (opened->has_message() && opened->message().has_client_action_result_intent() &&
      DeliverClientActionResult(opened->message().client_action_result_intent())) {
    return;
  }
  if (handler) handler(ctx, *opened, connection.userID());
}

// --- Publishing ---

pv::ChannelEvent WebSocketService::NewEvent() const {
  pv::ChannelEvent event;
  event.set_id(rules::ids::NewUuid());
  *event.mutable_event_time() = options_.now().ToTimestamp();
  return event;
}

pv::ChannelEvent WebSocketService::joinEvent(
    const entities::WorkflowChannelUser& channel_user) const {
  pv::ChannelEvent event = NewEvent();
  pv::JoinChannelEvent* join = event.mutable_join_channel_event();
  join->set_user_id(channel_user.ID);
  *join->mutable_user() = AgentMember(channel_user, entities::ChannelUserStatus::kOnline);
  return event;
}

base::Result<void> WebSocketService::SendLeaveEvent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const entities::WorkflowChannelUser& channel_user) {
  pv::ChannelEvent event = NewEvent();
  pv::LeaveChannelEvent* leave = event.mutable_leave_channel_event();
  leave->set_user_id(channel_user.ID);
  *leave->mutable_user() = AgentMember(channel_user, entities::ChannelUserStatus::kOffline);
  return publishProtobufMessage(ctx, connection, subject, event);
}

base::Result<void> WebSocketService::publishProtobufMessage(const base::Context& ctx,
                                                            WebSocketConnection& connection,
                                                            const std::string& subject,
                                                            const pv::ChannelEvent& event) {
  auto sealed = zeru::SealLive(content_sealing_.get(), ctx, connection.historyID(), event);
  if (!sealed) return base::Wrap(sealed, "failed to seal channel message");
  std::string payload;
  if (!sealed->SerializeToString(&payload)) {
    return base::Fail("failed to marshal protobuf message: the message cannot be encoded");
  }
  if (!validSubject(subject)) return base::Fail("invalid subject " + base::Quote(subject));

  const std::optional<std::int64_t> max_payload = connection.MaxPayload();
  const auto size = static_cast<std::int64_t>(payload.size());
  if (max_payload && size > *max_payload) {
    Print(fmt::format(
        "⚠️  WARNING: Payload size ({} bytes, {:.2f} MB) exceeds NATS server MaxPayload ({} "
        "bytes, {:.2f} MB)\n",
        size, static_cast<double>(size) / kBytesPerMB, *max_payload,
        static_cast<double>(*max_payload) / kBytesPerMB));
    return base::Fail(
        fmt::format("payload size {} bytes exceeds NATS server MaxPayload limit of {} bytes", size,
                    *max_payload));
  }

  const std::string frame = publishFrame(subject, payload);
  auto written = connection.WritePublish(ctx, frame);
  if (!written) {
    Print("❌ SEND FAILED - Error: " + written.error().message() + "\n");
    return base::Wrap(written, "failed to send WebSocket message");
  }
  if (options_.publish_pause > base::Clock::Duration::zero()) Sleep(ctx, options_.publish_pause);
  return {};
}

}  // namespace networking

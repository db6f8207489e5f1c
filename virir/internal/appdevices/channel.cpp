#include "virir/internal/appdevices/channel.h"

#include <fmt/format.h>

#include <utility>

#include "schemas/rules/ids/uuid.h"
#include "schemas/rules/live/members.h"
#include "schemas/rules/live/subjects.h"
#include "virir/internal/entities/time.h"
#include "virir/internal/networking/websocket_service.h"
#include "virir/internal/networking/zeru/content_sealing.h"
#include "virir/internal/networking/zeru/users_service.h"

namespace appdevices {

namespace {

namespace pv = pubsub::v1;

constexpr std::size_t kSeedLength = 32;

// The host without the brackets of an IPv6 address.
std::string_view Unbracketed(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

// True when `host` carries its port: "name:port", "[v6]:port".
bool HasPort(std::string_view host) {
  if (host.starts_with("[")) {
    const std::size_t close = host.find(']');
    return close != std::string_view::npos && close + 1 < host.size() && host[close + 1] == ':';
  }
  const std::size_t colon = host.rfind(':');
  // A second colon makes it a bare IPv6 address.
  return colon != std::string_view::npos && host.find(':') == colon;
}

}  // namespace

networking::WebSocketAddress natsAddress(std::string_view scheme, std::string_view host) {
  std::string with_port;
  if (HasPort(host)) {
    with_port = std::string(host);
  } else {
    const std::string_view port = scheme == "wss" ? "443" : "80";
    const std::string_view bare = Unbracketed(host);
    if (bare.find(':') != std::string_view::npos) {
      with_port = "[" + std::string(bare) + "]:" + std::string(port);
    } else {
      with_port = std::string(bare) + ":" + std::string(port);
    }
  }
  return networking::WebSocketAddress{std::string(scheme), std::move(with_port), "/ws"};
}

std::string natsURL(std::string_view scheme, std::string_view host) {
  return natsAddress(scheme, host).URL();
}

Channel::Channel(std::string subject, pv::WorkflowChannelUser me, bool seals,
                 std::shared_ptr<const base::Clock> clock)
    : subject_(std::move(subject)), me_(std::move(me)), sealing_(seals) {
  auto [ctx, cancel] = base::Context(std::move(clock)).WithCancel();
  receive_ctx_ = ctx;
  cancel_receive_ = cancel;
}

Channel::~Channel() { Close(); }

void Channel::Close() {
  // An opening still under way for `receive` is cut short, so that the delivery thread ends.
  if (cancel_receive_) cancel_receive_();
  if (conn_) conn_->Close();
}

base::Result<std::unique_ptr<Channel>> Connect(const base::Context& ctx,
                                               networking::Manager& manager,
                                               std::string_view name) {
  auto user = manager.GetUsersService().GetMe(ctx);
  if (!user) return base::Wrap(user, "could not get the signed-in user");
  // A subject of the server's user id; an answer without a user names none.
  auto subject = rules::live::AccountSubject(*user ? (*user)->id() : "");
  if (!subject) return base::Wrap(subject, "could not get the signed-in user");

  auto seals = zeru::Sealed(&manager.GetContentSealing(), ctx, "");
  if (!seals) return std::unexpected(seals.error());

  pv::WorkflowChannelUser me = rules::live::AppDevicesChannelUser(
      rules::ids::NewUuid(), name, entities::Time::Now().ToTimestamp());

  auto credentials = manager.GetWebSocketService().GetJWTCredentials(ctx, me.id());
  if (!credentials) return base::Wrap(credentials, "could not get channel credentials");
  if (credentials->seed().size() != kSeedLength) {
    return base::Fail(fmt::format("channel credentials have a {}-byte seed, want {}",
                                  credentials->seed().size(), kSeedLength));
  }

  const auto [scheme, host] = manager.GetWebSocketEndpoint();
  const networking::WebSocketAddress address = natsAddress(scheme, host);
  natsLink::Options options;
  options.name = std::string(kClientName);
  options.jwt = credentials->jwt();
  options.seed = credentials->seed();
  auto conn = natsLink::Connect(ctx, address, std::move(options));
  if (!conn) return base::Wrap(conn, "could not connect to " + address.URL());

  std::unique_ptr<Channel> channel(
      new Channel(std::move(*subject), std::move(me), *seals, ctx.shared_clock()));
  channel->conn_ = std::move(*conn);
  Channel* self = channel.get();
  auto subscribed = channel->conn_->Subscribe(
      channel->subject_, [self](std::string payload) { self->receive(std::move(payload)); });
  if (subscribed) (void)channel->conn_->Flush(ctx, kFlushLimit);
  return channel;
}

void Channel::receive(std::string payload) {
  pv::ChannelEvent event;
  if (!event.ParseFromString(payload)) return;
  if (!event.has_message()) return;  // join and leave events
  if (event.message().from().id() == me_.id()) return;
  std::optional<pv::ChannelEvent> opened = sealing_.Incoming(receive_ctx_, event);
  if (!opened || !opened->has_message()) return;
  {
    std::lock_guard lock(mutex_);
    if (messages_.size() >= kQueueCapacity) return;
    messages_.push_back(std::move(*opened->mutable_message()));
  }
  cv_.notify_all();
}

base::Result<void> Channel::publish(const base::Context& ctx, pv::ChannelMessage message) {
  *message.mutable_from() = me_;
  pv::ChannelEvent event;
  event.set_id(rules::ids::NewUuid());
  *event.mutable_event_time() = entities::Time::Now().ToTimestamp();
  *event.mutable_message() = std::move(message);
  auto outgoing = sealing_.Outgoing(ctx, event);
  if (!outgoing) return std::unexpected(outgoing.error());
  std::string payload;
  if (!outgoing->SerializeToString(&payload)) {
    return base::Fail("could not encode the channel event");
  }
  if (!conn_) return base::Fail("the connection is closed");
  return conn_->Publish(subject_, payload);
}

bool Channel::Next(const base::Context& ctx, pv::ChannelMessage& message) {
  std::unique_lock lock(mutex_);
  if (!ctx.Wait(cv_, lock, [&] { return !messages_.empty(); })) return false;
  message = std::move(messages_.front());
  messages_.pop_front();
  return true;
}

base::Result<std::vector<pv::AttendanceResponseIntent>> Channel::RollCall(
    const base::Context& ctx, base::Clock::Duration wait) {
  pv::ChannelMessage request;
  *request.mutable_attendance_request_intent()->mutable_user() = me_;
  auto asked = publish(ctx, std::move(request));
  if (!asked) return base::Wrap(asked, "could not ask who is online");

  const base::Context timer = ctx.WithTimeout(wait);
  std::vector<pv::AttendanceResponseIntent> answers;
  while (true) {
    pv::ChannelMessage message;
    if (!Next(timer, message)) {
      if (auto ended = ctx.Err()) return std::unexpected(*ended);
      return answers;
    }
    if (!message.has_attendance_response_intent()) continue;
    const pv::AttendanceResponseIntent& answer = message.attendance_response_intent();
    const std::string& id = answer.user().id();
    if (id.empty()) continue;
    const bool seen = std::any_of(answers.begin(), answers.end(),
                                  [&](const auto& taken) { return taken.user().id() == id; });
    if (!seen) answers.push_back(answer);
  }
}

base::Result<pv::ClientActionResultIntent> Channel::RequestClientAction(
    const base::Context& ctx, pv::ClientActionIntent intent) {
  const std::string request_id = rules::ids::NewUuid();
  intent.set_request_id(request_id);
  pv::ChannelMessage request;
  *request.mutable_client_action_intent() = std::move(intent);
  auto published = publish(ctx, std::move(request));
  if (!published) return std::unexpected(published.error());
  while (true) {
    pv::ChannelMessage message;
    if (!Next(ctx, message)) {
      return std::unexpected(ctx.Err().value_or(base::Error(std::string(base::kCanceled.name()))));
    }
    if (message.has_client_action_result_intent() &&
        message.client_action_result_intent().request_id() == request_id) {
      return std::move(*message.mutable_client_action_result_intent());
    }
  }
}

}  // namespace appdevices

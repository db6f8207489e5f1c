#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "virir/cli/threadcontent/live.h"
#include "virir/internal/appdevices/nats_link.h"
#include "virir/internal/networking/manager.h"
#include "virir/internal/networking/websocket_transport.h"

// The device channel of the commands that show something on one of the user's open apps: a
// member of the live channel of its own that asks who is online and asks one app to act.
namespace appdevices {

// The client name the channel signs in with.
inline constexpr std::string_view kClientName = "direri-agent";
// The most messages that wait for RollCall or RequestClientAction; more are dropped.
inline constexpr std::size_t kQueueCapacity = 1024;
// How long Connect waits for the server to confirm the subscription.
inline constexpr std::chrono::seconds kFlushLimit{10};

// The address of the live channel's endpoint: the scheme's default port (443 for "wss", 80 for
// "ws") added when the host has none (an IPv6 address in brackets), and the path "/ws".
networking::WebSocketAddress natsAddress(std::string_view scheme, std::string_view host);
// Its text: "wss://live.example.com:443/ws".
std::string natsURL(std::string_view scheme, std::string_view host);

// A member of the account's live channel, subscribed to the account subject. RollCall and
// RequestClientAction take from one queue and are called one at a time; messages that arrive
// while neither waits stay queued (up to 1,024) for the next.
class Channel {
 public:
  // Closes the connection.
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Ends the connection; nothing is delivered afterwards. The queue is left as it is.
  void Close();

  // Asks who is online and collects the answers for `wait`: the roll-call answers of members
  // with an id, the first of each member, in arrival order; none is no error. Fails with "could
  // not ask who is online: %w" or the context's error.
  base::Result<std::vector<pubsub::v1::AttendanceResponseIntent>> RollCall(
      const base::Context& ctx, base::Clock::Duration wait);

  // Asks the device the intent targets to act (a new request id replaces whatever the intent
  // held) and waits until its result arrives or the context ends (the context's error). The
  // sealing, encoding or publishing error is returned unchanged.
  base::Result<pubsub::v1::ClientActionResultIntent> RequestClientAction(
      const base::Context& ctx, pubsub::v1::ClientActionIntent intent);

  // The channel's own member and the account subject.
  const pubsub::v1::WorkflowChannelUser& me() const { return me_; }
  const std::string& subject() const { return subject_; }

 private:
  friend base::Result<std::unique_ptr<Channel>> Connect(const base::Context& ctx,
                                                        networking::Manager& manager,
                                                        std::string_view name);
  Channel(std::string subject, pubsub::v1::WorkflowChannelUser me, bool seals,
          std::shared_ptr<const base::Clock> clock);

  // The subscription's callback, on the connection's delivery thread.
  void receive(std::string payload);
  // Publishes one message from the own member.
  base::Result<void> publish(const base::Context& ctx, pubsub::v1::ChannelMessage message);
  // Waits for the next queued message; false when `ctx` ends first.
  bool Next(const base::Context& ctx, pubsub::v1::ChannelMessage& message);

  std::unique_ptr<natsLink> conn_;
  std::string subject_;
  pubsub::v1::WorkflowChannelUser me_;
  threadcontent::Live sealing_;
  // What `receive` runs under: the channel's clock, cancelled by Close.
  base::Context receive_ctx_;
  std::function<void()> cancel_receive_;

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<pubsub::v1::ChannelMessage> messages_;
};

// Joins the account's live channel as a member named `name`: asks for the signed-in user and
// whether the account seals its content, gets channel credentials for a new member id, signs in
// to the manager's live-channel endpoint and subscribes to the account subject (a failed
// subscription or flush is not reported: the channel then hears nothing). Fails with "could not
// get the signed-in user: %w", the sealing error unchanged, "could not get channel credentials:
// %w", "channel credentials have a %d-byte seed, want %d" or "could not connect to %s: %w".
base::Result<std::unique_ptr<Channel>> Connect(const base::Context& ctx,
                                               networking::Manager& manager, std::string_view name);

}  // namespace appdevices

#pragma once

#include <atomic>
#include <optional>

#include "base/context.h"
#include "base/error.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "virir/cli/threadcontent/warnings.h"

namespace threadcontent {

// The sealing state of a command that joins the live channel itself: it seals what it publishes
// and opens what it receives through the coding thread it runs in. Outgoing and Incoming may run
// on different threads at the same time.
class Live {
 public:
  // `seals`: whether the account's content encryption was on at connect time. `warn` receives
  // the warning of Incoming (standard error by default).
  explicit Live(bool seals, WarningSink warn = nullptr);

  // The event to publish: unchanged while nothing is sealed, for an event without a message and
  // for the intents that always travel in clear; else sealed by the thread. Fails with "this
  // account's live sessions are end-to-end encrypted, and the message could not be sealed: %w",
  // and the caller does not publish.
  base::Result<pubsub::v1::ChannelEvent> Outgoing(const base::Context& ctx,
                                                  const pubsub::v1::ChannelEvent& event);

  // The event to handle: unchanged when its message is not sealed; opened by the thread when it
  // is, and from then on outgoing events are sealed. Nothing when it cannot be opened (skip it);
  // the first such failure of this object writes "Live messages of end-to-end encrypted sessions
  // are skipped, so those sessions don't answer here: %v\n".
  std::optional<pubsub::v1::ChannelEvent> Incoming(const base::Context& ctx,
                                                   const pubsub::v1::ChannelEvent& event);

  bool seals() const { return seals_.load(); }

 private:
  std::atomic<bool> seals_;
  OnceGuard stayed_sealed_;
  WarningSink warn_;
};

}  // namespace threadcontent

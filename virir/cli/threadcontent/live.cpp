#include "virir/cli/threadcontent/live.h"

#include "schemas/rules/sealing/live_sealing.h"
#include "schemas/rules/sealing/live_sealing_policy.h"
#include "virir/cli/threadcontent/call.h"

namespace threadcontent {

Live::Live(bool seals, WarningSink warn)
    : seals_(seals), warn_(warn ? std::move(warn) : WarningSink(WriteToStandardError)) {}

base::Result<pubsub::v1::ChannelEvent> Live::Outgoing(const base::Context& ctx,
                                                      const pubsub::v1::ChannelEvent& event) {
  if (!seals_.load() || !event.has_message()) return event;
  if (rules::sealing::AlwaysTravelsInClear(event.message())) return event;
  auto sealed = SealEvent(ctx, event);
  if (!sealed) {
    return std::unexpected(sealed.error().Wrap(rules::sealing::kCommandLineSealFailedContext));
  }
  return sealed;
}

std::optional<pubsub::v1::ChannelEvent> Live::Incoming(const base::Context& ctx,
                                                       const pubsub::v1::ChannelEvent& event) {
  if (!rules::sealing::HasSealedMessage(event)) return event;
  auto opened = OpenEvent(ctx, event);
  if (opened) {
    seals_.store(true);
    return std::move(*opened);
  }
  if (stayed_sealed_.First()) {
    warn_(
        "Live messages of end-to-end encrypted sessions are skipped, so those sessions don't "
        "answer here: " +
        opened.error().message() + "\n");
  }
  return std::nullopt;
}

}  // namespace threadcontent

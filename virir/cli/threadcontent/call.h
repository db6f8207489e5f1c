#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "virir/internal/tokenhost/content_records.h"

// The commands' side of the token socket's content calls.
namespace threadcontent {

inline constexpr const char* kTokenSocketVariable = "DIRERI_TOKEN_SOCKET";
inline constexpr std::chrono::seconds kConnectTimeout{30};
inline constexpr std::chrono::seconds kCallTimeout{30};

inline constexpr std::string_view kOutsideThreadText =
    "only a command run in a Direri coding thread, on a Mac that holds the content keys, can use "
    "them";

// One remote call on a connection of its own to the socket named by DIRERI_TOKEN_SOCKET. Fails
// with kOutsideThreadText when the variable is empty, "the coding thread doesn't answer: %w"
// when the socket cannot be reached, else with the call's own error (the server's text).
base::Result<std::string> call(const base::Context& ctx, std::string_view method,
                               std::string argument);

// One "Content.Open" call.
base::Result<OpenReply> ask(const base::Context& ctx, std::string_view kind,
                            std::string_view history_id, std::vector<std::string> values);

// The event sealed by the thread ("Content.Seal"). Encoding, call and decoding errors are
// returned as they are.
base::Result<pubsub::v1::ChannelEvent> SealEvent(const base::Context& ctx,
                                                 const pubsub::v1::ChannelEvent& event);

// The event opened by the thread (kind "channel-event"); a reply without exactly one value fails
// with "the coding thread opened %d of 1 values".
base::Result<pubsub::v1::ChannelEvent> OpenEvent(const base::Context& ctx,
                                                 const pubsub::v1::ChannelEvent& event);

}  // namespace threadcontent

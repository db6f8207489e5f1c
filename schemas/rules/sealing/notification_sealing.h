#pragma once

#include <string>
#include <string_view>

#include "pubsub/v1/pubsub_types.pb.h"
#include "rules/sealing/live_sealing_policy.h"

namespace rules::sealing {

// What a push notification of a sealed session may say: the server and the push services see
// the push in clear, so it carries fixed texts instead of the session's own.

// The push carries the sealed texts when the session is sealed or when that cannot be found
// out.
bool PushCarriesSealedTexts(const SealingState& session);

// The body of a sealed push, by kind ("Has an update" for any other kind).
std::string_view SealedNotificationBody(pubsub::v1::SessionNotificationKind kind);

// The notification as pushed for a sealed session: `title` becomes "Encrypted session", " | "
// and the last four characters of the session's history id; `subtitle` is emptied; `body` is the
// sealed body of its kind. Every other field stays.
pubsub::v1::SessionNotification WithSealedTexts(
    const pubsub::v1::SessionNotification& notification);

}  // namespace rules::sealing

#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "pubsub/v1/pubsub_types.pb.h"

// The texts of the notifications a session sends when it needs the user.
namespace networking {

// The title from `parts` and the session id's tail: the id's last four characters (all of it
// when shorter) are added as the last part, every part is trimmed, empty parts are dropped and
// the rest are joined with " | ".
std::string SessionNotificationTitleOf(std::string_view session_id,
                                       std::span<const std::string_view> parts);

template <typename... Parts>
std::string SessionNotificationTitle(std::string_view session_id, const Parts&... parts) {
  const std::array<std::string_view, sizeof...(Parts)> list{std::string_view(parts)...};
  return SessionNotificationTitleOf(session_id, list);
}

// The copy a push carries when the session is sealed (or its sealing cannot be found out):
// title "Encrypted session" with the history id's tail, no subtitle, the fixed phrase of its
// kind as body; every other field unchanged.
pubsub::v1::SessionNotification sealedSessionNotification(
    const pubsub::v1::SessionNotification& notification);

}  // namespace networking

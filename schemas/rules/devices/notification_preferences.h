#pragma once

// A device's session-notification preferences: a default per kind of session and overrides for
// single sessions, how they decide whether a session notifies, and how one change is made.

#include <string_view>

#include "devices/v1/devices_api.pb.h"
#include "devices/v1/devices_types.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"

namespace rules::devices {

// Only SESSION_NOTIFICATION_MODE_ON notifies; off, unspecified and time-sensitive do not.
bool IsEnabledMode(int mode);

// The first default whose kind is `kind` decides; with none, the kind does not notify.
bool IsEnabledByDefault(const ::devices::v1::NotificationPreferences& preferences, int kind);

// The first override for the session (same history id and thread id; the kind plays no part)
// decides, an override of any mode but on meaning off; with none, the default of the session's
// kind.
bool IsSessionEnabled(const ::devices::v1::NotificationPreferences& preferences,
                      const pubsub::v1::SessionRef& session);

// The change that switches a whole kind on or off.
::devices::v1::SessionNotificationDefault KindChange(int kind, bool enabled);

// The change that switches one session: unspecified (drop the override, follow the default)
// when `enabled` equals the default of the session's kind, else on or off.
::devices::v1::SessionNotificationOverride SessionChange(
    const ::devices::v1::NotificationPreferences& preferences,
    const pubsub::v1::SessionRef& session, bool enabled);

// The request that saves one change for `installation_id`.
::devices::v1::UpdateNotificationPreferencesRequest PreferencesUpdate(
    std::string_view installation_id, const ::devices::v1::SessionNotificationDefault& change);
::devices::v1::UpdateNotificationPreferencesRequest PreferencesUpdate(
    std::string_view installation_id, const ::devices::v1::SessionNotificationOverride& change);

// Applies a change to the local copy at once (the saved copy comes back from the server):
// - a default replaces every default of its kind and is appended last;
// - an override removes every override of its session and, unless its mode is unspecified, is
//   appended last.
// An update without a change leaves the copy as it is.
void MergeChange(::devices::v1::NotificationPreferences& preferences,
                 const ::devices::v1::UpdateNotificationPreferencesRequest& update);

}  // namespace rules::devices

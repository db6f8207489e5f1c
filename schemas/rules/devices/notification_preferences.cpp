#include "schemas/rules/devices/notification_preferences.h"

#include <algorithm>

namespace rules::devices {

using ::devices::v1::NotificationPreferences;
using ::devices::v1::SessionNotificationDefault;
using ::devices::v1::SessionNotificationOverride;
using ::devices::v1::UpdateNotificationPreferencesRequest;

namespace {

bool SameSession(const pubsub::v1::SessionRef& a, const pubsub::v1::SessionRef& b) {
  return a.history_id() == b.history_id() && a.thread_id() == b.thread_id();
}

}  // namespace

bool IsEnabledMode(int mode) { return mode == ::devices::v1::SESSION_NOTIFICATION_MODE_ON; }

bool IsEnabledByDefault(const NotificationPreferences& preferences, int kind) {
  for (const SessionNotificationDefault& entry : preferences.defaults()) {
    if (entry.kind() == kind) return IsEnabledMode(entry.mode());
  }
  return false;
}

bool IsSessionEnabled(const NotificationPreferences& preferences,
                      const pubsub::v1::SessionRef& session) {
  for (const SessionNotificationOverride& entry : preferences.overrides()) {
    if (SameSession(entry.session(), session)) return IsEnabledMode(entry.mode());
  }
  return IsEnabledByDefault(preferences, session.kind());
}

SessionNotificationDefault KindChange(int kind, bool enabled) {
  SessionNotificationDefault change;
  change.set_kind(static_cast<pubsub::v1::VirirSessionKind>(kind));
  change.set_mode(enabled ? ::devices::v1::SESSION_NOTIFICATION_MODE_ON
                          : ::devices::v1::SESSION_NOTIFICATION_MODE_OFF);
  return change;
}

SessionNotificationOverride SessionChange(const NotificationPreferences& preferences,
                                          const pubsub::v1::SessionRef& session, bool enabled) {
  SessionNotificationOverride change;
  *change.mutable_session() = session;
  if (enabled == IsEnabledByDefault(preferences, session.kind())) {
    change.set_mode(::devices::v1::SESSION_NOTIFICATION_MODE_UNSPECIFIED);
  } else {
    change.set_mode(enabled ? ::devices::v1::SESSION_NOTIFICATION_MODE_ON
                            : ::devices::v1::SESSION_NOTIFICATION_MODE_OFF);
  }
  return change;
}

UpdateNotificationPreferencesRequest PreferencesUpdate(std::string_view installation_id,
                                                       const SessionNotificationDefault& change) {
  UpdateNotificationPreferencesRequest request;
  request.set_installation_id(std::string(installation_id));
  *request.mutable_session_default() = change;
  return request;
}

UpdateNotificationPreferencesRequest PreferencesUpdate(std::string_view installation_id,
                                                       const SessionNotificationOverride& change) {
  UpdateNotificationPreferencesRequest request;
  request.set_installation_id(std::string(installation_id));
  *request.mutable_session_override() = change;
  return request;
}

void MergeChange(NotificationPreferences& preferences,
                 const UpdateNotificationPreferencesRequest& update) {
  switch (update.change_case()) {
    case UpdateNotificationPreferencesRequest::kSessionDefault: {
      const auto& change = update.session_default();
      auto* defaults = preferences.mutable_defaults();
      defaults->erase(std::remove_if(defaults->begin(), defaults->end(),
                                     [&](const SessionNotificationDefault& entry) {
                                       return entry.kind() == change.kind();
                                     }),
                      defaults->end());
      *defaults->Add() = change;
      break;
    }
    case UpdateNotificationPreferencesRequest::kSessionOverride: {
      const auto& change = update.session_override();
      auto* overrides = preferences.mutable_overrides();
      overrides->erase(std::remove_if(overrides->begin(), overrides->end(),
                                      [&](const SessionNotificationOverride& entry) {
                                        return SameSession(entry.session(), change.session());
                                      }),
                       overrides->end());
      if (change.mode() != ::devices::v1::SESSION_NOTIFICATION_MODE_UNSPECIFIED) {
        *overrides->Add() = change;
      }
      break;
    }
    case UpdateNotificationPreferencesRequest::CHANGE_NOT_SET:
      break;
  }
}

}  // namespace rules::devices

#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/analytics_value.h"
#include "base/error.h"
#include "platform/json/coder.h"

namespace core {

// One recorded event waiting for the server.
struct AnalyticsQueuedEvent {
  std::string id;  // a UUID, upper case
  std::string name;
  platform::json::TimePoint timestamp;
  std::string sessionID;
  AnalyticsProperties properties;

  // The stored form, made on the first save and reused by every later one (the whole file is
  // rewritten for each recorded event). Events are not changed once queued.
  mutable std::string stored;
};

// What analytics keeps between runs (the file "state.json"): the installation, the current
// analytics session, and the queue, oldest first.
struct AnalyticsState {
  std::string installationID;
  std::string sessionID;
  std::optional<platform::json::TimePoint> lastEventAt;
  std::deque<AnalyticsQueuedEvent> queue;

  // New random installation and session ids, no last event, an empty queue.
  static AnalyticsState Fresh();
};

// The file's form: one line of JSON, times as seconds since 2001-01-01 UTC, "lastEventAt" left
// out when there is none.
std::string EncodeAnalyticsState(const AnalyticsState& state);
// Reads the file's form. Fails when the text is not JSON, a required member ("installationID",
// "sessionID", "queue"; every event's "id", "name", "timestamp", "sessionID", "properties") is
// missing or of the wrong type, an event id is not a UUID (either case), or a property value
// does not decode. Unknown members are ignored.
base::Result<AnalyticsState> DecodeAnalyticsState(std::string_view text);

}  // namespace core

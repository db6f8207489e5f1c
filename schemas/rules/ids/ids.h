#pragma once

// Which kind of id each record takes. Receivers treat every id as opaque text; only Direri reads
// the time out of a coding thread's ULID id to order threads that report no activity.
//
// ULID (NewUlid): history ids of new sessions, history-item ids, an agent's channel-user id
//   (one per process), compaction ids, notification ids, LLM conversation and context ids,
//   direri-agent's coding request ids, everything the `direri live` commands make (channel-user
//   id, event ids, request and command ids), Direri's workstation id and most of Direri's event
//   and request ids.
// Random UUID in lower case (NewUuid): event ids of agents and of the app-devices client, the
//   app-devices client's channel-user id, coding-thread event ids, session-instance ids, and
//   the request ids of direri-agent's client actions.
// Random UUID in upper case (NewUpperCaseUuid): the command ids Direri gives coding-thread
//   commands.

#include <string>

#include "schemas/rules/ids/random.h"
#include "schemas/rules/ids/ulid.h"
#include "schemas/rules/ids/uuid.h"

namespace rules::ids {

// The id of a live-channel event that an agent (or the app-devices client) publishes: a fresh
// random UUID in lower case, never reused.
inline std::string NewAgentEventId() { return NewUuid(); }
inline std::string NewAgentEventId(const RandomSource& random) { return NewUuid(random); }

}  // namespace rules::ids

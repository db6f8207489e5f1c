#pragma once

#include "base/error.h"
#include "common/v1/coding_types.pb.h"
#include "pubsub/v1/coding_thread_types.pb.h"

// Whether a running thread may take a requested configuration, and whether it must restart its
// engine for it: the rules the capability flags stand for.
namespace rules::coding {

using common::v1::CodingEngine;
using common::v1::CodingSessionCapabilities;
using common::v1::CodingSessionConfiguration;
using common::v1::CodingSessionSettings;
using pubsub::v1::CodingThreadStatus;

struct SettingsChangeRequest {
  CodingEngine engine = common::v1::CODING_ENGINE_UNSPECIFIED;
  // The thread's settings now: the last accepted configuration, the effective model and the
  // capabilities.
  const CodingSessionSettings* current = nullptr;
  // The requested configuration; null when the request carries none.
  const CodingSessionConfiguration* next = nullptr;
  bool restarting = false;       // The engine is restarting to apply earlier settings.
  bool restart_allowed = false;  // The request confirms a restart.
  CodingThreadStatus status = pubsub::v1::CODING_THREAD_STATUS_UNSPECIFIED;
};

struct SettingsChangePlan {
  CodingSessionConfiguration requested;  // What `requested` becomes: the normalised request.
  bool restart = false;                  // The engine restarts to apply it.
};

// True when moving from `from` to `to` restarts the engine: a model, effort or mode change the
// flags do not allow live, entering a mode of `restart_permission_modes`, and for Claude Code a
// change of effort or a change to INHERIT. Pi and Prime Virir never restart.
bool ChangeNeedsRestart(CodingEngine engine, const CodingSessionCapabilities& caps,
                        const CodingSessionConfiguration& from,
                        const CodingSessionConfiguration& to);

// Checks a change in the order the thread applies them: a configuration is required
// ("configuration is required"); not while restarting ("%s is restarting to apply settings");
// the configuration's own checks; the launch-only fields unchanged; network access and speed
// only where offered; a needed restart only when confirmed ("this change restarts %s; confirm
// the restart to apply it"); otherwise only between turns ("settings may only change between
// turns"), or while a turn runs with `can_configure_while_running`.
base::Result<SettingsChangePlan> CheckSettingsChange(const SettingsChangeRequest& request);

}  // namespace rules::coding

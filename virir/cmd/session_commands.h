#pragma once

#include <string>

#include "virir/cmd/signal_context.h"
#include "virir/internal/config/config.h"

namespace cmd {

// The start of a session command: has `signals` watch SIGINT and SIGTERM (SIGINT going to a
// running live-channel connection first), then reads the launch payload under its context
// (config::LoadFromStdin). A failure, and a signal before the payload has come, end the process
// with status 1 ("Error loading config from stdin: failed to read from saved stdin: context
// canceled").
config::Config LoadSessionPayload(SignalContext& signals);

// `zeru [workflow_id] [workstation_id] [workstation_name]`: runs a workflow session from the
// launch payload on standard input and never returns. Every failure ends the process with
// status 1 after one line on standard error; a session that ended normally, or was stopped by
// SIGINT or SIGTERM, ends it with status 0. While the process lives the computer is kept from
// idle sleep ("Keep system awake failed: %v" on standard error when that cannot be had).
[[noreturn]] void runWorkflowSession(const std::string& workflow_id,
                                     const std::string& workstation_id,
                                     const std::string& workstation_name);

}  // namespace cmd

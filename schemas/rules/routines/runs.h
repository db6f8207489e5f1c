#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "routines/v1/routines_types.pb.h"
#include "workflows/v1/workflows_types.pb.h"

namespace rules::routines {

// A routine run from its start to its end: whether the routine allows it, which states are
// reported, and the texts that go with them.

// `ROUTINE_MODE_UNSPECIFIED` runs as `ROUTINE_MODE_REPLY`.
::routines::v1::RoutineMode EffectiveMode(const ::routines::v1::Routine& routine);

// True for the states in which a run has ended: finished, failed, missed, skipped, stopped.
bool IsFinalState(::routines::v1::RoutineRunState state);

// Reads a document's content by id; fails when the document cannot be fetched.
using DocumentReader = std::function<base::Result<std::string>(std::string_view document_id)>;

// The routine a run of `routine_id` runs, or the reason why the run fails right away:
// "The routine was removed from the workflow", "The routine has no start message",
// "The workflow's first step does not take a message, so it cannot run a routine",
// "The routine's instructions document is empty or was removed" or
// "The routine's instructions document could not be read: <error>". `read` is asked only for a
// routine with an instructions document.
base::Result<const ::routines::v1::Routine*> CheckRoutineRun(
    const ::workflows::v1::Workflow& workflow, std::string_view routine_id,
    const DocumentReader& read);

// The message the agent sends with a failed run: the first line of the reason, at most 200
// characters (199 and an ellipsis when longer).
std::string RunFailureMessage(std::string_view reason);

// The message Direri sends when a run's session cannot start: at most 200 characters of the
// error.
std::string StartFailureMessage(std::string_view error_text);

// The states the agent reports for one run: each change a single time, and nothing once the
// run has ended.
class RunStateReporter {
 public:
  // The state to report for `state`, or nothing when it repeats the last report or the run has
  // ended.
  std::optional<::routines::v1::RoutineRunState> Next(::routines::v1::RoutineRunState state);

  bool ended() const { return IsFinalState(last_); }

 private:
  ::routines::v1::RoutineRunState last_ = ::routines::v1::ROUTINE_RUN_STATE_UNSPECIFIED;
};

// "Failed to report routine run <run id> as <state name>: <error>".
std::string ReportFailedNotice(std::string_view run_id, ::routines::v1::RoutineRunState state,
                               std::string_view error_text);

// The one alert a run may post. Refuses a second alert ("this run already posted its alert
// (inbox thread <thread id>); a run posts one alert") and any alert after the run has ended
// ("the routine run has ended"); neither reaches the server.
class RunAlertGate {
 public:
  base::Result<void> Check(bool run_ended) const;
  // Records the thread of the posted alert.
  void Posted(std::string thread_id) { thread_id_ = std::move(thread_id); }

 private:
  std::optional<std::string> thread_id_;
};

}  // namespace rules::routines

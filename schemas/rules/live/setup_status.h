#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pubsub/v1/pubsub_types.pb.h"
#include "workflows/v1/workflows_types.pb.h"

// The workstation set-up status a workflow session reports while a step sets up the Mac: the
// requirement titles, which requirements apply, their states, the phase and the progress.
namespace rules::live {

using pubsub::v1::WorkstationSetupPhase;
using pubsub::v1::WorkstationSetupRequirementState;
using pubsub::v1::WorkstationSetupStatus;
using ::workflows::v1::SetupRequirement;

// The title the user sees for a requirement, such as "GitHub CLI"; empty for the retired
// Mixpanel sign-in and for values this build does not know.
std::string_view SetupRequirementTitle(SetupRequirement requirement);

// What decides whether a requirement applies to this Mac.
struct SetupMac {
  bool used_for_other_work = false;  // The Mac's workstation use is other work.
  bool google_oauth_client_registered = false;
};

// Document tools and the office converter apply only to a Mac used for other work; the Google
// Cloud CLI and its sign-in only while no Google OAuth client is registered; every other
// requirement applies.
bool SetupRequirementApplies(SetupRequirement requirement, const SetupMac& mac);

// A missing requirement is INSTALLING while a running set-up job works on it, else MISSING; a
// requirement that is not missing is READY.
WorkstationSetupRequirementState SetupRequirementState(bool missing, bool job_working_on_it);

// The phase after a turn of the set-up agent: ASKING when the turn ended with a question and no
// set-up job runs, else RUNNING.
WorkstationSetupPhase SetupPhaseAfterTurn(bool asked_question, bool setup_job_running);

// The phase when the set-up item's run ends: INCOMPLETE while a requirement is missing, else
// DONE.
WorkstationSetupPhase SetupPhaseAtEnd(bool requirement_missing);

// A device sign-in that a set-up job waits for.
struct SetupSignIn {
  std::string user_code;
  std::string verification_url;
  std::string title;
  std::string detail;
  std::string action;
};

// A set-up job that runs now.
struct SetupJob {
  std::chrono::system_clock::time_point started;
  std::string output;                          // Everything it printed so far.
  std::vector<SetupRequirement> requirements;  // What it works on.
  std::optional<SetupSignIn> sign_in;          // The sign-in it waits for, if any.
};

// The state a set-up status is built from.
struct SetupState {
  std::string step_id;
  std::string output_item_id;
  std::string scene_key;
  WorkstationSetupPhase phase = pubsub::v1::WORKSTATION_SETUP_PHASE_RUNNING;
  std::string question;
  std::vector<std::string> choices;
  std::string answer_placeholder;
  std::vector<SetupRequirement> requirements;  // The item's list, in order.
  std::set<SetupRequirement> missing;
};

// The lines a job shows: the last six lines of its output, each trimmed.
std::vector<std::string> SetupJobActivity(std::string_view output);

// Builds the status from `state` and the jobs that run now (in any order): activity from the
// jobs, oldest first; the sign-in of the most recently started job that waits for one (with
// `sign_in` set only when its code is not empty); one entry per requirement that applies; and
// the fraction of listed requirements that are ready.
WorkstationSetupStatus BuildSetupStatus(const SetupState& state, std::span<const SetupJob> jobs,
                                        const SetupMac& mac);

// A copy carried by a history update shows the set-up step's latest tool-call activity instead
// when it is RUNNING and has neither activity nor a user code.
bool SetupStatusNeedsToolActivity(const WorkstationSetupStatus& status);

}  // namespace rules::live

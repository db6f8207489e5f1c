#include "schemas/rules/live/setup_status.h"

#include <algorithm>

#include "base/text.h"
#include "schemas/rules/workflows/words.h"

namespace rules::live {

using namespace ::workflows::v1;  // The SETUP_REQUIREMENT_ values.
using pubsub::v1::WORKSTATION_SETUP_PHASE_ASKING;
using pubsub::v1::WORKSTATION_SETUP_PHASE_DONE;
using pubsub::v1::WORKSTATION_SETUP_PHASE_INCOMPLETE;
using pubsub::v1::WORKSTATION_SETUP_PHASE_RUNNING;
using pubsub::v1::WORKSTATION_SETUP_REQUIREMENT_STATE_INSTALLING;
using pubsub::v1::WORKSTATION_SETUP_REQUIREMENT_STATE_MISSING;
using pubsub::v1::WORKSTATION_SETUP_REQUIREMENT_STATE_READY;

std::string_view SetupRequirementTitle(SetupRequirement requirement) {
  switch (requirement) {
    case SETUP_REQUIREMENT_COMMAND_LINE_TOOLS:
      return "Command Line Tools";
    case SETUP_REQUIREMENT_HOMEBREW:
      return "Homebrew";
    case SETUP_REQUIREMENT_VIDEO_TOOLS:
      return "Video tools (ffmpeg)";
    case SETUP_REQUIREMENT_GITHUB_CLI:
      return "GitHub CLI";
    case SETUP_REQUIREMENT_GITHUB_SIGN_IN:
      return "GitHub sign-in";
    case SETUP_REQUIREMENT_REPO_PATHS:
      return "Repo folders";
    case SETUP_REQUIREMENT_WORKSTATION_USE:
      return "How you'll use `direri`";
    case SETUP_REQUIREMENT_DOCUMENT_TOOLS:
      return "Document tools";
    case SETUP_REQUIREMENT_OFFICE_CONVERTER:
      return "Office converter (LibreOffice)";
    case SETUP_REQUIREMENT_GOOGLE_CLOUD_CLI:
      return "Google Cloud CLI";
    case SETUP_REQUIREMENT_GOOGLE_CLOUD_SIGN_IN:
      return "Google Cloud sign-in";
    case SETUP_REQUIREMENT_GOOGLE_OAUTH_CLIENT:
      return "Google OAuth client";
    case SETUP_REQUIREMENT_GOOGLE_WORKSPACE_CLI:
      return "Google Workspace CLI";
    case SETUP_REQUIREMENT_GOOGLE_SIGN_IN:
      return "Google sign-in";
    case SETUP_REQUIREMENT_STRIPE_CLI:
      return "Stripe CLI";
    case SETUP_REQUIREMENT_STRIPE_SIGN_IN:
      return "Stripe sign-in";
    case SETUP_REQUIREMENT_ACCESSIBILITY_ACCESS:
      return "Accessibility access";
    case SETUP_REQUIREMENT_SCREEN_RECORDING_ACCESS:
      return "Screen Recording access";
    case SETUP_REQUIREMENT_SLACK_SIGN_IN:
      return "Slack sign-in";
    case SETUP_REQUIREMENT_AWS_VAULT_PROFILE:
      return "AWS profile";
    case SETUP_REQUIREMENT_WORKFLOW_REPO:
      return "Workflow repo";
    case SETUP_REQUIREMENT_WORKFLOW_ADDONS:
      return "Add-ons";
    default:
      return "";
  }
}

bool SetupRequirementApplies(SetupRequirement requirement, const SetupMac& mac) {
  switch (requirement) {
    case SETUP_REQUIREMENT_DOCUMENT_TOOLS:
    case SETUP_REQUIREMENT_OFFICE_CONVERTER:
      return mac.used_for_other_work;
    case SETUP_REQUIREMENT_GOOGLE_CLOUD_CLI:
    case SETUP_REQUIREMENT_GOOGLE_CLOUD_SIGN_IN:
      return !mac.google_oauth_client_registered;
    default:
      return true;
  }
}

WorkstationSetupRequirementState SetupRequirementState(bool missing, bool job_working_on_it) {
  if (!missing) return WORKSTATION_SETUP_REQUIREMENT_STATE_READY;
  return job_working_on_it ? WORKSTATION_SETUP_REQUIREMENT_STATE_INSTALLING
                           : WORKSTATION_SETUP_REQUIREMENT_STATE_MISSING;
}

WorkstationSetupPhase SetupPhaseAfterTurn(bool asked_question, bool setup_job_running) {
  return asked_question && !setup_job_running ? WORKSTATION_SETUP_PHASE_ASKING
                                              : WORKSTATION_SETUP_PHASE_RUNNING;
}

WorkstationSetupPhase SetupPhaseAtEnd(bool requirement_missing) {
  return requirement_missing ? WORKSTATION_SETUP_PHASE_INCOMPLETE : WORKSTATION_SETUP_PHASE_DONE;
}

std::vector<std::string> SetupJobActivity(std::string_view output) {
  std::vector<std::string_view> lines;
  const std::string_view text = base::TrimSpace(output);
  for (size_t start = 0; !text.empty();) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const size_t first = lines.size() > 6 ? lines.size() - 6 : 0;
  std::vector<std::string> activity;
  for (size_t i = first; i < lines.size(); ++i) {
    activity.emplace_back(base::TrimSpace(lines[i]));
  }
  return activity;
}

WorkstationSetupStatus BuildSetupStatus(const SetupState& state, std::span<const SetupJob> jobs,
                                        const SetupMac& mac) {
  WorkstationSetupStatus status;
  status.set_step_id(state.step_id);
  status.set_output_item_id(state.output_item_id);
  status.set_phase(state.phase);
  status.set_question(state.question);
  for (const auto& choice : state.choices) status.add_choices(choice);
  status.set_answer_placeholder(state.answer_placeholder);
  status.set_scene_key(std::string(workflows::SetupSceneKey(state.scene_key)));

  std::vector<const SetupJob*> by_start;
  for (const SetupJob& job : jobs) by_start.push_back(&job);
  std::stable_sort(by_start.begin(), by_start.end(),
                   [](const SetupJob* a, const SetupJob* b) { return a->started < b->started; });
  const SetupSignIn* sign_in = nullptr;
  for (const SetupJob* job : by_start) {
    for (auto& line : SetupJobActivity(job->output)) status.add_activity(std::move(line));
    if (job->sign_in) sign_in = &*job->sign_in;  // The latest started wins.
  }
  if (sign_in != nullptr && !sign_in->user_code.empty()) {
    status.set_user_code(sign_in->user_code);
    status.set_verification_url(sign_in->verification_url);
    auto* box = status.mutable_sign_in();
    box->set_title(sign_in->title);
    box->set_detail(sign_in->detail);
    box->set_action(sign_in->action);
  }

  int ready = 0;
  for (SetupRequirement requirement : state.requirements) {
    if (!SetupRequirementApplies(requirement, mac)) continue;
    const bool missing = state.missing.contains(requirement);
    const bool working = std::any_of(jobs.begin(), jobs.end(), [&](const SetupJob& job) {
      return std::find(job.requirements.begin(), job.requirements.end(), requirement) !=
             job.requirements.end();
    });
    auto* entry = status.add_requirements();
    entry->set_requirement(requirement);
    entry->set_state(SetupRequirementState(missing, working));
    entry->set_title(std::string(SetupRequirementTitle(requirement)));
    if (entry->state() == WORKSTATION_SETUP_REQUIREMENT_STATE_READY) ++ready;
  }
  if (status.requirements_size() > 0) {
    status.set_progress(static_cast<double>(ready) / status.requirements_size());
  }
  return status;
}

bool SetupStatusNeedsToolActivity(const WorkstationSetupStatus& status) {
  return status.phase() == WORKSTATION_SETUP_PHASE_RUNNING && status.activity().empty() &&
         status.user_code().empty();
}

}  // namespace rules::live

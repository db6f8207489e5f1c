#include "schemas/rules/coding/settings_change.h"

#include <fmt/format.h>
#include <google/protobuf/util/message_differencer.h>

#include <algorithm>

#include "schemas/rules/coding/configuration.h"
#include "schemas/rules/coding/engine.h"

namespace rules::coding {

using common::v1::CODING_ENGINE_CLAUDE_CODE;
using common::v1::CODING_ENGINE_PI;
using common::v1::CODING_ENGINE_PRIME_VIRIR;
using common::v1::CODING_PERMISSION_MODE_INHERIT;
using common::v1::CODING_PERMISSION_MODE_UNSPECIFIED;
using common::v1::CodingPermissionMode;

namespace {

// Unset and INHERIT both leave the CLI's own mode in force.
CodingPermissionMode ModeInForce(CodingPermissionMode mode) {
  return mode == CODING_PERMISSION_MODE_UNSPECIFIED ? CODING_PERMISSION_MODE_INHERIT : mode;
}

bool SameModel(const CodingSessionConfiguration& a, const CodingSessionConfiguration& b) {
  if (a.has_model() != b.has_model()) return false;
  return google::protobuf::util::MessageDifferencer::Equals(a.model(), b.model());
}

bool SameEffort(const CodingSessionConfiguration& a, const CodingSessionConfiguration& b) {
  return a.has_effort() == b.has_effort() && a.effort() == b.effort();
}

bool RunningAllowsChange(CodingThreadStatus status) {
  switch (status) {
    case pubsub::v1::CODING_THREAD_STATUS_RUNNING:
    case pubsub::v1::CODING_THREAD_STATUS_WAITING_FOR_INPUT:
    case pubsub::v1::CODING_THREAD_STATUS_INTERRUPTED:
    case pubsub::v1::CODING_THREAD_STATUS_COMPACTING:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ChangeNeedsRestart(CodingEngine engine, const CodingSessionCapabilities& caps,
                        const CodingSessionConfiguration& from,
                        const CodingSessionConfiguration& to) {
  const CodingEngine running = RunningEngine(engine);
  if (running == CODING_ENGINE_PI || running == CODING_ENGINE_PRIME_VIRIR) return false;
  const bool model_changed = !SameModel(from, to);
  const bool effort_changed = !SameEffort(from, to);
  const CodingPermissionMode from_mode = ModeInForce(from.permission_mode());
  const CodingPermissionMode to_mode = ModeInForce(to.permission_mode());
  const bool mode_changed = from_mode != to_mode;

  if (model_changed && !caps.can_set_model_live()) return true;
  if (effort_changed && (!caps.can_set_effort_live() || running == CODING_ENGINE_CLAUDE_CODE)) {
    return true;
  }
  if (mode_changed) {
    if (!caps.can_set_permission_mode_live()) return true;
    const auto& restart_modes = caps.restart_permission_modes();
    if (std::find(restart_modes.begin(), restart_modes.end(), to_mode) != restart_modes.end()) {
      return true;
    }
    if (running == CODING_ENGINE_CLAUDE_CODE && to_mode == CODING_PERMISSION_MODE_INHERIT) {
      return true;
    }
  }
  return false;
}

base::Result<SettingsChangePlan> CheckSettingsChange(const SettingsChangeRequest& request) {
  const std::string_view name = EngineDisplayName(request.engine);
  if (request.next == nullptr) return base::Fail("configuration is required");
  if (request.restarting) {
    return base::Fail(fmt::format("{} is restarting to apply settings", name));
  }
  static const CodingSessionSettings kNoSettings;
  const CodingSessionSettings& current = request.current ? *request.current : kNoSettings;
  const CodingSessionConfiguration next = NormalizeConfiguration(request.engine, *request.next);
  const CodingSessionConfiguration from =
      NormalizeConfiguration(request.engine, current.requested());

  if (auto valid = ValidateConfiguration(request.engine, next, &current); !valid) {
    return std::unexpected(valid.error());
  }
  if (next.custom_instruction_document_id() != from.custom_instruction_document_id() ||
      next.context_files_disabled() != from.context_files_disabled()) {
    return base::Fail(
        "custom instructions and context files apply at launch; restart and resume to change "
        "them");
  }
  const CodingSessionCapabilities& caps = current.capabilities();
  if (next.has_network_access() && !caps.can_set_network_access()) {
    return base::Fail(fmt::format("{} does not support network access settings", name));
  }
  if (next.has_service_tier()) {
    const CodingModel* model = FindModel(&current, SelectedModel(next, &current));
    if (model == nullptr || model->service_tiers().empty()) {
      return base::Fail(fmt::format("{} does not offer speed settings", name));
    }
  }
  SettingsChangePlan plan{next, ChangeNeedsRestart(request.engine, caps, from, next)};
  if (plan.restart) {
    if (!request.restart_allowed) {
      return base::Fail(
          fmt::format("this change restarts {}; confirm the restart to apply it", name));
    }
    return plan;
  }
  const bool idle = request.status == pubsub::v1::CODING_THREAD_STATUS_IDLE;
  if (!idle && !(caps.can_configure_while_running() && RunningAllowsChange(request.status))) {
    return base::Fail("settings may only change between turns");
  }
  return plan;
}

}  // namespace rules::coding

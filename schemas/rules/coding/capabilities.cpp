#include "schemas/rules/coding/capabilities.h"

#include <algorithm>

#include "schemas/rules/coding/configuration.h"
#include "schemas/rules/coding/engine.h"
#include "schemas/rules/coding/permission_mode.h"

namespace rules::coding {

using common::v1::CODING_ENGINE_ANTIGRAVITY;
using common::v1::CODING_ENGINE_CLAUDE_CODE;
using common::v1::CODING_ENGINE_CODEX;
using common::v1::CODING_ENGINE_PI;
using common::v1::CODING_ENGINE_PRIME_VIRIR;
using common::v1::CODING_PERMISSION_MODE_ACCEPT_EDITS;
using common::v1::CODING_PERMISSION_MODE_AUTO;
using common::v1::CODING_PERMISSION_MODE_BYPASS;
using common::v1::CODING_PERMISSION_MODE_DONT_ASK;
using common::v1::CODING_PERMISSION_MODE_MANUAL;
using common::v1::CODING_PERMISSION_MODE_PLAN;

namespace {

void SetHarnessFlags(CodingSessionCapabilities& caps, bool answers_interactions) {
  caps.set_can_interrupt(true);
  caps.set_can_resume(true);
  caps.set_can_set_model_live(true);
  caps.set_can_set_effort_live(true);
  caps.set_can_answer_interactions(answers_interactions);
  caps.set_can_compact(true);
  caps.set_can_steer(true);
}

void SetFlagsFourToEleven(CodingSessionCapabilities& caps) {
  caps.set_can_interrupt(true);
  caps.set_can_resume(true);
  caps.set_can_set_model_live(true);
  caps.set_can_set_effort_live(true);
  caps.set_can_set_permission_mode_live(true);
  caps.set_can_answer_interactions(true);
  caps.set_can_compact(true);
  caps.set_can_steer(true);
}

}  // namespace

CodingSessionCapabilities EngineCapabilities(CodingEngine engine, const LaunchPermission& launch,
                                             std::span<const std::string> antigravity_mode_words) {
  CodingSessionCapabilities caps;
  switch (RunningEngine(engine)) {
    case CODING_ENGINE_CLAUDE_CODE:
      for (auto mode : {CODING_PERMISSION_MODE_MANUAL, CODING_PERMISSION_MODE_AUTO,
                        CODING_PERMISSION_MODE_ACCEPT_EDITS, CODING_PERMISSION_MODE_PLAN,
                        CODING_PERMISSION_MODE_DONT_ASK, CODING_PERMISSION_MODE_BYPASS}) {
        caps.add_available_permission_modes(mode);
      }
      caps.set_can_interrupt(true);
      caps.set_can_resume(true);
      caps.set_can_set_model_live(true);
      caps.set_can_set_permission_mode_live(true);
      caps.set_can_answer_interactions(true);
      if (!launch.bypass_authorized)
        caps.add_restart_permission_modes(CODING_PERMISSION_MODE_BYPASS);
      break;
    case CODING_ENGINE_CODEX:
      for (auto mode : {CODING_PERMISSION_MODE_MANUAL, CODING_PERMISSION_MODE_AUTO,
                        CODING_PERMISSION_MODE_DONT_ASK, CODING_PERMISSION_MODE_BYPASS}) {
        caps.add_available_permission_modes(mode);
      }
      SetFlagsFourToEleven(caps);
      caps.set_can_set_network_access(true);
      caps.set_can_configure_while_running(true);
      if (!launch.bypass_authorized)
        caps.add_restart_permission_modes(CODING_PERMISSION_MODE_BYPASS);
      break;
    case CODING_ENGINE_ANTIGRAVITY: {
      for (auto mode : {CODING_PERMISSION_MODE_MANUAL, CODING_PERMISSION_MODE_ACCEPT_EDITS,
                        CODING_PERMISSION_MODE_AUTO, CODING_PERMISSION_MODE_PLAN}) {
        const bool offered = std::any_of(
            antigravity_mode_words.begin(), antigravity_mode_words.end(),
            [&](const std::string& word) { return AntigravityModeFromWord(word) == mode; });
        if (offered) caps.add_available_permission_modes(mode);
      }
      caps.add_available_permission_modes(CODING_PERMISSION_MODE_BYPASS);
      SetFlagsFourToEleven(caps);
      if (launch.mode == CODING_PERMISSION_MODE_BYPASS) {
        for (int mode : caps.available_permission_modes()) {
          if (mode != CODING_PERMISSION_MODE_BYPASS) {
            caps.add_restart_permission_modes(static_cast<CodingPermissionMode>(mode));
          }
        }
      } else {
        caps.add_restart_permission_modes(CODING_PERMISSION_MODE_BYPASS);
      }
      break;
    }
    case CODING_ENGINE_PI:
      SetHarnessFlags(caps, /*answers_interactions=*/true);
      break;
    case CODING_ENGINE_PRIME_VIRIR:
      SetHarnessFlags(caps, /*answers_interactions=*/false);
      break;
    default:
      break;
  }
  return caps;
}

std::vector<std::string> SortAntigravityEfforts(std::span<const std::string> levels) {
  constexpr std::array<std::string_view, 6> kOrder = {"minimal", "low",   "medium",
                                                      "high",    "xhigh", "max"};
  const auto rank = [&](const std::string& level) -> int {
    const auto it = std::find(kOrder.begin(), kOrder.end(), level);
    return it == kOrder.end() ? -1 : static_cast<int>(it - kOrder.begin());
  };
  std::vector<std::string> sorted(levels.begin(), levels.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
  return sorted;
}

std::vector<std::string> PiModelEfforts(bool reasoning) {
  if (!reasoning) return {};
  return {"off", "minimal", "low", "medium", "high"};
}

std::vector<std::string> PrimeVirirModelEfforts(bool reasoning, const ThinkingLevelTable* table) {
  std::vector<std::string> levels;
  if (!reasoning && table == nullptr) return levels;
  for (std::string_view level : kThinkingLevels) {
    std::optional<std::optional<std::string>> entry;
    if (table != nullptr) {
      if (auto it = table->find(level); it != table->end()) entry = it->second;
    }
    const bool needs_value = level == "xhigh" || level == "max";
    const bool offered = needs_value ? (entry.has_value() && entry->has_value())
                                     : !(entry.has_value() && !entry->has_value());
    if (offered) levels.emplace_back(level);
  }
  return levels;
}

std::vector<std::string> PrimeVirirAvailableEfforts(std::span<const std::string> model_levels) {
  if (model_levels.empty()) return {"off"};
  return {model_levels.begin(), model_levels.end()};
}

std::vector<std::string> EffortsOfModel(
    const google::protobuf::RepeatedPtrField<CodingModel>& models, std::string_view model_id) {
  for (const auto& model : models) {
    if (model.selection().model_id() == model_id) {
      return {model.supported_effort_levels().begin(), model.supported_effort_levels().end()};
    }
  }
  return {};
}

}  // namespace rules::coding

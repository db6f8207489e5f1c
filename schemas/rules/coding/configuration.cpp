#include "schemas/rules/coding/configuration.h"

#include <fmt/format.h>
#include <google/protobuf/util/json_util.h>

#include <algorithm>

#include "base/text.h"
#include "schemas/rules/coding/engine.h"
#include "schemas/rules/coding/permission_mode.h"

namespace rules::coding {

using common::v1::CODING_ENGINE_ANTIGRAVITY;
using common::v1::CODING_ENGINE_CLAUDE_CODE;
using common::v1::CODING_ENGINE_CODEX;
using common::v1::CODING_ENGINE_PI;
using common::v1::CODING_ENGINE_PRIME_VIRIR;
using common::v1::CODING_PERMISSION_MODE_UNSPECIFIED;

namespace {

template <typename List>
bool Contains(const List& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

base::Result<void> ValidateClaudeCode(const CodingSessionConfiguration& config) {
  if (config.has_model()) {
    const auto& model = config.model();
    if (!(model.provider().empty() || model.provider() == "anthropic") ||
        model.model_id().empty()) {
      return base::Fail("invalid Claude model");
    }
  }
  if (config.has_effort() && !Contains(kClaudeCodeEfforts, config.effort())) {
    return base::Fail("invalid Claude effort; omit the field to inherit configuration");
  }
  return {};
}

base::Result<void> ValidateCodex(const CodingSessionConfiguration& config,
                                 const CodingSessionSettings* current) {
  if (config.has_model()) {
    const auto& model = config.model();
    if (!(model.provider().empty() || model.provider() == "openai") || model.model_id().empty()) {
      return base::Fail("invalid Codex model");
    }
  }
  const CodingModelSelection* selected = SelectedModel(config, current);
  const CodingModel* model = FindModel(current, selected);
  if (config.has_effort()) {
    if (base::IsBlank(config.effort())) {
      return base::Fail("invalid Codex effort; omit the field to inherit configuration");
    }
    if (model != nullptr && !Contains(model->supported_effort_levels(), config.effort())) {
      return base::Fail(
          fmt::format("{} does not support {} effort", selected->model_id(), config.effort()));
    }
  }
  if (config.has_service_tier()) {
    if (base::IsBlank(config.service_tier())) {
      return base::Fail("invalid Codex speed; omit the field to inherit configuration");
    }
    if (model != nullptr &&
        std::none_of(model->service_tiers().begin(), model->service_tiers().end(),
                     [&](const auto& tier) { return tier.id() == config.service_tier(); })) {
      return base::Fail(fmt::format("{} does not offer the {} speed", selected->model_id(),
                                    config.service_tier()));
    }
  }
  if (CodexModeFor(config.permission_mode()).kind == EngineModeKind::kNotOffered) {
    return base::Fail(fmt::format("Codex does not support the {} permission mode",
                                  PermissionModeErrorName(config.permission_mode())));
  }
  return {};
}

base::Result<void> ValidateAntigravity(const CodingSessionConfiguration& config) {
  if (config.has_model() && config.model().model_id().empty()) {
    return base::Fail("invalid Antigravity model");
  }
  if (config.has_effort() && base::IsBlank(config.effort())) {
    return base::Fail("invalid Antigravity effort; omit the field to inherit configuration");
  }
  if (config.has_network_access() || config.has_service_tier()) {
    return base::Fail("Antigravity does not support network access or speed settings");
  }
  if (AntigravityModeFor(config.permission_mode()).kind == EngineModeKind::kNotOffered) {
    return base::Fail(fmt::format("Antigravity does not support the {} permission mode",
                                  PermissionModeErrorName(config.permission_mode())));
  }
  return {};
}

base::Result<void> ValidateHarness(CodingEngine engine, const CodingSessionConfiguration& config) {
  if (config.has_effort() && !Contains(kThinkingLevels, config.effort())) {
    return base::Fail(
        fmt::format("invalid {} thinking level; omit the field to inherit configuration",
                    EngineDisplayName(engine)));
  }
  return {};
}

template <typename Message>
base::Result<std::string> ToJson(const Message& message) {
  std::string json;
  const auto status = google::protobuf::util::MessageToJsonString(message, &json);
  if (!status.ok()) return base::Fail(std::string(status.message()));
  return json;
}

template <typename Message>
base::Result<Message> FromJson(std::string_view json) {
  Message message;
  const auto status = google::protobuf::util::JsonStringToMessage(json, &message);
  if (!status.ok()) return base::Fail(std::string(status.message()));
  return message;
}

}  // namespace

const CodingModelSelection* SelectedModel(const CodingSessionConfiguration& config,
                                          const CodingSessionSettings* current) {
  if (config.has_model() && !config.model().model_id().empty()) return &config.model();
  if (current != nullptr && current->has_effective_model() &&
      !current->effective_model().model_id().empty()) {
    return &current->effective_model();
  }
  return nullptr;
}

const CodingModel* FindModel(const CodingSessionSettings* current,
                             const CodingModelSelection* selection) {
  if (current == nullptr || selection == nullptr) return nullptr;
  for (const auto& model : current->capabilities().available_models()) {
    if (model.selection().model_id() == selection->model_id()) return &model;
  }
  return nullptr;
}

base::Result<void> ValidateConfiguration(CodingEngine engine,
                                         const CodingSessionConfiguration& config,
                                         const CodingSessionSettings* current) {
  switch (RunningEngine(engine)) {
    case CODING_ENGINE_CLAUDE_CODE:
      return ValidateClaudeCode(config);
    case CODING_ENGINE_CODEX:
      return ValidateCodex(config, current);
    case CODING_ENGINE_ANTIGRAVITY:
      return ValidateAntigravity(config);
    case CODING_ENGINE_PI:
    case CODING_ENGINE_PRIME_VIRIR:
      return ValidateHarness(engine, config);
    default:
      return {};
  }
}

CodingSessionConfiguration NormalizeConfiguration(CodingEngine engine,
                                                  CodingSessionConfiguration config) {
  const CodingEngine running = RunningEngine(engine);
  if (running != CODING_ENGINE_PI) config.set_context_files_disabled(false);
  if (running == CODING_ENGINE_PI || running == CODING_ENGINE_PRIME_VIRIR) {
    config.set_permission_mode(CODING_PERMISSION_MODE_UNSPECIFIED);
  }
  return config;
}

base::Result<std::string> ConfigurationToJson(const CodingSessionConfiguration& config) {
  return ToJson(config);
}

base::Result<std::string> SettingsToJson(const CodingSessionSettings& settings) {
  return ToJson(settings);
}

base::Result<CodingSessionConfiguration> ConfigurationFromJson(std::string_view json) {
  return FromJson<CodingSessionConfiguration>(json);
}

base::Result<CodingSessionSettings> SettingsFromJson(std::string_view json) {
  return FromJson<CodingSessionSettings>(json);
}

}  // namespace rules::coding

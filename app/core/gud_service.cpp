#include "app/core/gud_service.h"

#include <fmt/format.h>

#include "base/text.h"

namespace core {

namespace {

using Key = GUDService::Key;
using Scope = GUDService::Scope;
constexpr Scope kGlobal = Scope::global;
constexpr Scope kUser = Scope::perUser;

constexpr std::array<GUDService::KeyInfo, GUDService::kKeyCount> kKeys{{
    {Key::backgroundEffectSelection, "backgroundEffectSelection", kUser},
    {Key::fullInkThemeIDs, "fullInkThemeIDs", kUser},
    {Key::sessionArtworkOpacityOverrides, "sessionArtworkOpacityOverrides", kUser},
    {Key::themeAppearances, "themeAppearances", kUser},
    {Key::windowBackgroundEnabled, "windowBackgroundEnabled", kUser},
    {Key::windowBackgroundBlurred, "windowBackgroundBlurred", kUser},
    {Key::windowBackgroundBlurDefault, "windowBackgroundBlurDefault", kUser},
    {Key::windowBackgroundBlurRadius, "windowBackgroundBlurRadius", kUser},
    {Key::windowBackgroundBlurOpacity, "windowBackgroundBlurOpacity", kUser},
    {Key::workflowVirirWordWrap, "workflowVirirWordWrap", kGlobal},
    {Key::codingThreadWordWrap, "codingThreadWordWrap", kGlobal},
    {Key::workflowVirirDebug, "workflowVirirDebug", kUser},
    {Key::codingThreadDebug, "codingThreadDebug", kUser},
    {Key::workflowVoiceAutoSend, "workflowVoiceAutoSend", kUser},
    {Key::workflowVoiceAutoSendDefault, "workflowVoiceAutoSendDefault", kUser},
    {Key::codingVoiceAutoSend, "codingVoiceAutoSend", kUser},
    {Key::voicePlaybackRate, "voicePlaybackRate", kUser},
    {Key::voicePlaybackVolume, "voicePlaybackVolume", kUser},
    {Key::voicePlaybackSessionVolume, "voicePlaybackSessionVolume", kUser},
    {Key::voiceInputLocale, "voiceInputLocale", kUser},
    {Key::appPreferences, "appPreferences", kGlobal},
    {Key::editorPreferences, "editorPreferences", kUser},
    {Key::recentWorkflows, "recentWorkflows", kUser},
    {Key::workstationSettings, "workstationSettings", kUser},
    {Key::workstationID, "workstationID", kUser},
    {Key::inferenceSetupCompleted, "inferenceSetupCompleted", kUser},
    {Key::seenScenes, "seenScenes", kUser},
    {Key::virirWindowFrames, "virirWindowFrames", kUser},
    {Key::codingWindowFrames, "codingWindowFrames", kUser},
    {Key::codeEngine, "code.engine", kGlobal},
    {Key::codeHiddenEngines, "code.hiddenEngines", kGlobal},
    {Key::claudeCodeModel, "code.claude.model", kGlobal},
    {Key::claudeCodeEffort, "code.claude.effort", kGlobal},
    {Key::claudeCodePermissionMode, "claudeCodePermissionMode", kGlobal},
    {Key::claudeCodeCustomInstructionDocumentID, "code.claude.customInstructionDocumentID",
     kGlobal},
    {Key::piModelProvider, "code.pi.model.provider", kGlobal},
    {Key::piModel, "code.pi.model", kGlobal},
    {Key::piThinkingLevel, "code.pi.thinking", kGlobal},
    {Key::piRepositoryContextFiles, "piRepositoryContextFiles", kGlobal},
    {Key::piCustomInstructionDocumentID, "piCustomInstructionDocumentID", kGlobal},
    {Key::codexModel, "code.codex.model", kGlobal},
    {Key::codexEffort, "code.codex.effort", kGlobal},
    {Key::codexPermissionMode, "code.codex.permissionMode", kGlobal},
    {Key::codexNetworkAccess, "code.codex.networkAccess", kGlobal},
    {Key::codexServiceTier, "code.codex.serviceTier", kGlobal},
    {Key::codexCustomInstructionDocumentID, "code.codex.customInstructionDocumentID", kGlobal},
    {Key::antigravityModel, "code.antigravity.model", kGlobal},
    {Key::antigravityEffort, "code.antigravity.effort", kGlobal},
    {Key::antigravityPermissionMode, "code.antigravity.permissionMode", kGlobal},
    {Key::antigravityCustomInstructionDocumentID, "code.antigravity.customInstructionDocumentID",
     kGlobal},
    {Key::primeVirirModelProvider, "code.primeVirir.model.provider", kGlobal},
    {Key::primeVirirModel, "code.primeVirir.model", kGlobal},
    {Key::primeVirirThinkingLevel, "code.primeVirir.thinking", kGlobal},
    {Key::primeVirirCustomInstructionDocumentID, "code.primeVirir.customInstructionDocumentID",
     kGlobal},
}};

constexpr bool InDeclarationOrder() {
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (static_cast<std::size_t>(kKeys[i].key) != i) return false;
  }
  return true;
}
static_assert(InDeclarationOrder(), "the key table follows the enumeration");

}  // namespace

const std::array<GUDService::KeyInfo, GUDService::kKeyCount>& GUDService::Keys() { return kKeys; }

std::string_view GUDService::RawValue(Key key) {
  return kKeys[static_cast<std::size_t>(key)].rawValue;
}

GUDService::Scope GUDService::ScopeOf(Key key) {
  return kKeys[static_cast<std::size_t>(key)].scope;
}

std::string GUDService::keyName(Key key, std::optional<std::string_view> suffix) {
  if (!suffix || suffix->empty()) return std::string(RawValue(key));
  return fmt::format("{}.{}", RawValue(key), *suffix);
}

std::optional<std::string> GUDService::userKey(std::string_view user_id, Key key,
                                               std::optional<std::string_view> suffix) {
  auto trimmed = base::TrimSpace(user_id);
  if (trimmed.empty()) return std::nullopt;
  return fmt::format("User-{}.{}", trimmed, keyName(key, suffix));
}

std::optional<nlohmann::json> GUDService::readJSON(std::string_view user_id, Key key,
                                                   std::optional<std::string_view> suffix) const {
  auto name = userKey(user_id, key, suffix);
  if (!name) return std::nullopt;
  return defaults_.Get(*name);
}

base::Result<void> GUDService::Store(const std::string& name, const nlohmann::json& value) const {
  try {
    (void)value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    return base::Fail(fmt::format("could not encode the preference \"{}\"", name));
  }
  return defaults_.Set(name, value);
}

base::Result<void> GUDService::writeCodable(const nlohmann::json& value, Key key,
                                            std::optional<std::string_view> suffix) const {
  return Store(keyName(key, suffix), value);
}

base::Result<void> GUDService::writeUserJSON(std::string_view user_id, const nlohmann::json& value,
                                             Key key,
                                             std::optional<std::string_view> suffix) const {
  auto name = userKey(user_id, key, suffix);
  if (!name) {
    return base::Fail(kNoUserKey, fmt::format("no user to keep \"{}\" for", keyName(key, suffix)));
  }
  return Store(*name, value);
}

base::Result<void> GUDService::removeUserEntry(std::string_view user_id, Key key,
                                               std::optional<std::string_view> suffix) const {
  auto name = userKey(user_id, key, suffix);
  if (!name) return {};
  return defaults_.Remove(*name);
}

}  // namespace core

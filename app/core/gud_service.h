#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "platform/defaults/defaults_store.h"

namespace core {

// The one gateway that names the app's preference entries: every key the app stores, the
// names of global entries ("<key>" or "<key>.<suffix>") and of per-user entries
// ("User-<trimmed user id>.<key>[.<suffix>]"), and the JSON reads and writes. What each key holds
// belongs to its owner. Holds only a reference to the store, so owners make one where they need
// it. Main thread; the naming functions may run anywhere.
//
// A JSON entry is kept as its JSON value in the store (an object, a list or a string); a value
// that does not decode as the owner's type reads as nothing stored.
class GUDService {
 public:
  enum class Key {
    backgroundEffectSelection,
    fullInkThemeIDs,
    sessionArtworkOpacityOverrides,
    themeAppearances,
    windowBackgroundEnabled,
    windowBackgroundBlurred,
    windowBackgroundBlurDefault,
    windowBackgroundBlurRadius,
    windowBackgroundBlurOpacity,
    workflowVirirWordWrap,
    codingThreadWordWrap,
    workflowVirirDebug,
    codingThreadDebug,
    workflowVoiceAutoSend,
    workflowVoiceAutoSendDefault,
    codingVoiceAutoSend,
    voicePlaybackRate,
    voicePlaybackVolume,
    voicePlaybackSessionVolume,
    voiceInputLocale,
    appPreferences,
    editorPreferences,
    recentWorkflows,
    workstationSettings,
    workstationID,
    inferenceSetupCompleted,
    seenScenes,
    virirWindowFrames,
    codingWindowFrames,
    codeEngine,
    codeHiddenEngines,
    claudeCodeModel,
    claudeCodeEffort,
    claudeCodePermissionMode,
    claudeCodeCustomInstructionDocumentID,
    piModelProvider,
    piModel,
    piThinkingLevel,
    piRepositoryContextFiles,
    piCustomInstructionDocumentID,
    codexModel,
    codexEffort,
    codexPermissionMode,
    codexNetworkAccess,
    codexServiceTier,
    codexCustomInstructionDocumentID,
    antigravityModel,
    antigravityEffort,
    antigravityPermissionMode,
    antigravityCustomInstructionDocumentID,
    primeVirirModelProvider,
    primeVirirModel,
    primeVirirThinkingLevel,
    primeVirirCustomInstructionDocumentID,
  };

  enum class Scope { global, perUser };

  struct KeyInfo {
    Key key;
    std::string_view rawValue;  // the stem of the entry's name
    Scope scope;
  };

  static constexpr std::size_t kKeyCount = 54;
  // Every key, in declaration order.
  static const std::array<KeyInfo, kKeyCount>& Keys();
  static std::string_view RawValue(Key key);
  static Scope ScopeOf(Key key);

  // The raw value, and "." and the suffix when one is given and is not empty.
  static std::string keyName(Key key, std::optional<std::string_view> suffix = std::nullopt);
  // "User-", the user id trimmed of white space and line breaks, "." and keyName; none when
  // the trimmed id is empty.
  static std::optional<std::string> userKey(std::string_view user_id, Key key,
                                            std::optional<std::string_view> suffix = std::nullopt);

  explicit GUDService(platform::defaults::DefaultsStore& defaults) : defaults_(defaults) {}

  platform::defaults::DefaultsStore& defaults() const { return defaults_; }

  // The JSON value of a per-user entry; none without a key or when nothing is stored.
  std::optional<nlohmann::json> readJSON(
      std::string_view user_id, Key key,
      std::optional<std::string_view> suffix = std::nullopt) const;
  // The per-user entry decoded with `T::FromJSON`; none without a key, when nothing is stored or
  // when it does not decode.
  template <typename T>
  std::optional<T> readCodable(std::string_view user_id, Key key,
                               std::optional<std::string_view> suffix = std::nullopt) const {
    auto value = readJSON(user_id, key, suffix);
    if (!value) return std::nullopt;
    auto decoded = T::FromJSON(*value);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
  }
  // Stores `value` under the global entry. Fails, storing nothing, when the value cannot be
  // encoded (text that is not UTF-8) or the store cannot save it.
  base::Result<void> writeCodable(const nlohmann::json& value, Key key,
                                  std::optional<std::string_view> suffix = std::nullopt) const;
  // The same under a per-user entry; fails with kNoUserKey when the user id is blank.
  base::Result<void> writeUserJSON(std::string_view user_id, const nlohmann::json& value, Key key,
                                   std::optional<std::string_view> suffix = std::nullopt) const;
  // Removes a per-user entry; nothing happens when the user id is blank.
  base::Result<void> removeUserEntry(std::string_view user_id, Key key,
                                     std::optional<std::string_view> suffix = std::nullopt) const;

  static constexpr base::ErrorKind kNoUserKey{"no per-user preference key"};

 private:
  base::Result<void> Store(const std::string& name, const nlohmann::json& value) const;

  platform::defaults::DefaultsStore& defaults_;
};

}  // namespace core

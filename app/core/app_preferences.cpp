#include "app/core/app_preferences.h"

#include <cmath>
#include <limits>

namespace core {

namespace {

base::Error Invalid(std::string_view name) {
  return base::Error(std::string("missing or invalid \"") + std::string(name) + "\"");
}

// An unsigned 32-bit member: a whole number within range.
base::Result<std::uint32_t> RequiredUInt32(const nlohmann::json& object, std::string_view name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_number()) return std::unexpected(Invalid(name));
  if (it->is_number_unsigned() || it->is_number_integer()) {
    if (it->is_number_integer() && it->get<std::int64_t>() < 0) {
      return std::unexpected(Invalid(name));
    }
    auto number = it->get<std::uint64_t>();
    if (number > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(Invalid(name));
    return static_cast<std::uint32_t>(number);
  }
  const double number = it->get<double>();
  if (!std::isfinite(number) || number < 0 || number != std::floor(number) ||
      number > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(Invalid(name));
  }
  return static_cast<std::uint32_t>(number);
}

// A Boolean member that may be missing (or null); another type fails.
base::Result<std::optional<bool>> OptionalBool(const nlohmann::json& object,
                                               std::string_view name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::optional<bool>();
  if (!it->is_boolean()) return std::unexpected(Invalid(name));
  return std::optional<bool>(it->get<bool>());
}

}  // namespace

nlohmann::json ShortcutsKeyboardShortcut::ToJSON() const {
  return {{"keyCode", keyCode}, {"modifiers", modifiers}, {"keyName", keyName}};
}

base::Result<ShortcutsKeyboardShortcut> ShortcutsKeyboardShortcut::FromJSON(
    const nlohmann::json& value) {
  if (!value.is_object()) return base::Fail("the shortcut is not an object");
  auto code = RequiredUInt32(value, "keyCode");
  if (!code) return std::unexpected(code.error());
  auto modifiers = RequiredUInt32(value, "modifiers");
  if (!modifiers) return std::unexpected(modifiers.error());
  auto name = value.find("keyName");
  if (name == value.end() || !name->is_string()) return std::unexpected(Invalid("keyName"));
  return ShortcutsKeyboardShortcut{*code, *modifiers, name->get<std::string>()};
}

nlohmann::json AppPreferences::ToJSON() const {
  return {{"enableDashboardShortcut", enableDashboardShortcut},
          {"showCodingScrollIndicator", showCodingScrollIndicator},
          {"showVirirWindowScrollIndicator", showVirirWindowScrollIndicator},
          {"shortcutsKeyboardShortcut", shortcutsKeyboardShortcut.ToJSON()}};
}

base::Result<AppPreferences> AppPreferences::FromJSON(const nlohmann::json& value) {
  if (!value.is_object()) return base::Fail("the preferences are not an object");
  AppPreferences preferences;
  auto enable = OptionalBool(value, "enableDashboardShortcut");
  if (!enable) return std::unexpected(enable.error());
  auto legacy = OptionalBool(value, "enableDoubleCapsLockAlwaysOnTop");
  if (!legacy) return std::unexpected(legacy.error());
  auto coding = OptionalBool(value, "showCodingScrollIndicator");
  if (!coding) return std::unexpected(coding.error());
  auto virir = OptionalBool(value, "showVirirWindowScrollIndicator");
  if (!virir) return std::unexpected(virir.error());
  preferences.enableDashboardShortcut = enable->value_or(legacy->value_or(true));
  preferences.showCodingScrollIndicator = coding->value_or(false);
  preferences.showVirirWindowScrollIndicator = virir->value_or(true);
  auto shortcut = value.find("shortcutsKeyboardShortcut");
  if (shortcut != value.end() && !shortcut->is_null()) {
    auto decoded = ShortcutsKeyboardShortcut::FromJSON(*shortcut);
    if (!decoded) return std::unexpected(decoded.error());
    preferences.shortcutsKeyboardShortcut = std::move(*decoded);
  }
  return preferences;
}

AppPreferences AppPreferences::load(const GUDService& gud) {
  auto stored = gud.defaults().Get(GUDService::keyName(GUDService::Key::appPreferences));
  if (!stored) return {};
  auto decoded = FromJSON(*stored);
  if (!decoded) return {};
  return std::move(*decoded);
}

base::Result<void> AppPreferences::save(
    const GUDService& gud, platform::notifications::NotificationBus& notifications) const {
  auto written = gud.writeCodable(ToJSON(), GUDService::Key::appPreferences);
  notifications.Post(kDidChange);
  return written;
}

}  // namespace core

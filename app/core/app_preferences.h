#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/gud_service.h"
#include "base/error.h"
#include "platform/notifications/notification_bus.h"

namespace core {

// The app-wide keyboard shortcut that opens the dashboard panel.
struct ShortcutsKeyboardShortcut {
  std::uint32_t keyCode = 49;
  std::uint32_t modifiers = 768;
  std::string keyName = "Space";

  nlohmann::json ToJSON() const;
  static base::Result<ShortcutsKeyboardShortcut> FromJSON(const nlohmann::json& value);

  bool operator==(const ShortcutsKeyboardShortcut&) const = default;
};

// The app-wide preferences, kept under the global entry "appPreferences".
struct AppPreferences {
  static constexpr std::string_view kDidChange = "appPreferencesDidChange";

  bool enableDashboardShortcut = true;
  bool showCodingScrollIndicator = false;
  bool showVirirWindowScrollIndicator = true;
  ShortcutsKeyboardShortcut shortcutsKeyboardShortcut;

  // Writes the four current members (never the older "enableDoubleCapsLockAlwaysOnTop").
  nlohmann::json ToJSON() const;
  // Missing members take their defaults ("enableDashboardShortcut" falls back to the older
  // "enableDoubleCapsLockAlwaysOnTop"); a member of the wrong type fails the whole record.
  static base::Result<AppPreferences> FromJSON(const nlohmann::json& value);

  // The stored record, or the defaults when nothing usable is stored.
  static AppPreferences load(const GUDService& gud);
  // Stores the whole record, then posts "appPreferencesDidChange" (also when storing failed,
  // whose error is returned).
  base::Result<void> save(const GUDService& gud,
                          platform::notifications::NotificationBus& notifications) const;

  bool operator==(const AppPreferences&) const = default;
};

}  // namespace core

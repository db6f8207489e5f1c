#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/gud_service.h"
#include "base/error.h"
#include "platform/notifications/notification_bus.h"

namespace core {

// The markdown editor's settings, kept per user under "editorPreferences". Only the font size
// is read here; the other members (line and list spacing, font name, colours, code theme) are
// kept as they are stored until the editor's own record reads them.
struct EditorPreferences {
  static constexpr std::string_view kDidChange = "editorPreferencesDidChange";
  static constexpr double kDefaultFontSize = 13;
  static constexpr double kMinimumFontSize = 8;
  static constexpr double kMaximumFontSize = 48;

  double fontSize = kDefaultFontSize;  // points
  nlohmann::json otherMembers = nlohmann::json::object();

  // The preferences used when nothing usable is stored.
  static const EditorPreferences& Default();

  nlohmann::json ToJSON() const;
  // Fails unless the value is an object with a finite number "fontSize".
  static base::Result<EditorPreferences> FromJSON(const nlohmann::json& value);

  // None when the user id is blank, nothing is stored or it does not decode.
  static std::optional<EditorPreferences> load(const GUDService& gud, std::string_view user_id);
  // The stored preferences, or the defaults.
  static EditorPreferences loadOrDefault(const GUDService& gud, std::string_view user_id);
  // Stores nothing for a blank user id (GUDService::kNoUserKey); the store's failure is
  // returned.
  base::Result<void> save(const GUDService& gud, std::string_view user_id) const;

  // Steps the user's font size by `step` points within 8 to 48 (a size outside is brought
  // inside, a fraction kept). When it changes: saves the whole record and posts
  // "editorPreferencesDidChange". Nothing without a user id.
  static void adjustFontSize(const GUDService& gud,
                             platform::notifications::NotificationBus& notifications,
                             const std::optional<std::string>& user_id, double step);

  bool operator==(const EditorPreferences&) const = default;
};

}  // namespace core

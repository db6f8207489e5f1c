#include "app/core/editor_preferences.h"

#include <cmath>

namespace core {

const EditorPreferences& EditorPreferences::Default() {
  static const EditorPreferences preferences;
  return preferences;
}

nlohmann::json EditorPreferences::ToJSON() const {
  nlohmann::json value = otherMembers.is_object() ? otherMembers : nlohmann::json::object();
  value["fontSize"] = fontSize;
  return value;
}

base::Result<EditorPreferences> EditorPreferences::FromJSON(const nlohmann::json& value) {
  if (!value.is_object()) return base::Fail("the editor preferences are not an object");
  auto size = value.find("fontSize");
  if (size == value.end() || !size->is_number() || !std::isfinite(size->get<double>())) {
    return base::Fail("missing or invalid \"fontSize\"");
  }
  EditorPreferences preferences;
  preferences.fontSize = size->get<double>();
  preferences.otherMembers = value;
  preferences.otherMembers.erase("fontSize");
  return preferences;
}

std::optional<EditorPreferences> EditorPreferences::load(const GUDService& gud,
                                                         std::string_view user_id) {
  return gud.readCodable<EditorPreferences>(user_id, GUDService::Key::editorPreferences);
}

EditorPreferences EditorPreferences::loadOrDefault(const GUDService& gud,
                                                   std::string_view user_id) {
  return load(gud, user_id).value_or(Default());
}

base::Result<void> EditorPreferences::save(const GUDService& gud, std::string_view user_id) const {
  return gud.writeUserJSON(user_id, ToJSON(), GUDService::Key::editorPreferences);
}

void EditorPreferences::adjustFontSize(const GUDService& gud,
                                       platform::notifications::NotificationBus& notifications,
                                       const std::optional<std::string>& user_id, double step) {
  if (!user_id || !std::isfinite(step)) return;
  auto preferences = loadOrDefault(gud, *user_id);
  double size = preferences.fontSize + step;
  if (size <= kMinimumFontSize) size = kMinimumFontSize;
  if (size > kMaximumFontSize) size = kMaximumFontSize;
  if (size == preferences.fontSize) return;
  preferences.fontSize = size;
  // A blank user id stores nothing; the change is announced all the same.
  (void)preferences.save(gud, *user_id);
  notifications.Post(kDidChange);
}

}  // namespace core

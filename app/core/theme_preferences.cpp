#include "app/core/theme_preferences.h"

namespace core {

namespace {
ThemePreferences* installed = nullptr;
}

ThemePreferences& ThemePreferences::shared() {
  if (installed != nullptr) return *installed;
  static InMemoryThemePreferences fallback;
  return fallback;
}

void ThemePreferences::setShared(ThemePreferences* preferences) { installed = preferences; }

}  // namespace core

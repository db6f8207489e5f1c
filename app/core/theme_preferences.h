#pragma once

#include <functional>

#include "app/core/publisher.h"
#include "app/core/workstation_service.h"

namespace core {

// The app's theme settings as device registration uses them: the current theme's accent and a
// notice before each change. Main thread; one process-wide instance.
class ThemePreferences {
 public:
  virtual ~ThemePreferences() = default;

  // The accent of the current app theme, light and dark.
  virtual WorkstationAccent workstationAccent() const = 0;
  // Sent before each change of the theme settings.
  [[nodiscard]] Subscription subscribeChanges(std::function<void()> callback) {
    return changes_.Subscribe([callback = std::move(callback)](const bool&) { callback(); });
  }

  // The process-wide instance (an InMemoryThemePreferences until the app installs its own).
  static ThemePreferences& shared();
  static void setShared(ThemePreferences* preferences);

 protected:
  void notifyWillChange() { changes_.Send(true); }

 private:
  Publisher<bool> changes_;
};

// Theme preferences held in memory: the default accent until one is set.
class InMemoryThemePreferences final : public ThemePreferences {
 public:
  WorkstationAccent workstationAccent() const override { return accent_; }
  void setWorkstationAccent(WorkstationAccent accent) {
    notifyWillChange();
    accent_ = accent;
  }

 private:
  WorkstationAccent accent_;
};

}  // namespace core

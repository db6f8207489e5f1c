#pragma once

#include <functional>
#include <memory>

class QAction;
class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;

namespace shell {

// The app's item in the system tray (a StatusNotifierItem with its menu exported over D-Bus
// where a tray host runs, the X11 tray otherwise): the app's icon and a menu whose one entry,
// "Quit Direri", calls `on_quit`. Without a tray host the app keeps running without the item.
// When the tray host's StatusNotifierWatcher restarts (or another takes its name), the item is
// shown again so that it registers with the new one. Qt chooses between the D-Bus tray and the
// X11 one when the item is created: an app started with no D-Bus tray host gets its item only
// from an X11 tray (which Qt follows by itself when one appears). Main thread; needs a
// QApplication.
class StatusItem {
 public:
  // The text of the menu's quit entry.
  static constexpr const char* kQuitTitle = "Quit Direri";

  explicit StatusItem(std::function<void()> on_quit);
  ~StatusItem();

  StatusItem(const StatusItem&) = delete;
  StatusItem& operator=(const StatusItem&) = delete;

  // Shows the item. Returns whether a tray host is there to show it now; without one, writes
  // one line saying the app runs without its status item.
  bool Show();

  QMenu& menu() { return *menu_; }

 private:
  void OnWatcherRegistered();

  std::function<void()> on_quit_;
  std::unique_ptr<QMenu> menu_;
  QAction* quit_action_ = nullptr;  // owned by menu_
  std::unique_ptr<QSystemTrayIcon> tray_;
  std::unique_ptr<QDBusServiceWatcher> watcher_;
};

}  // namespace shell

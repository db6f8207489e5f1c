#include "app/shell/status_item.h"

#include <utility>

#include <QAction>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/shell/log.h"
#include "app/shell/status_icon.h"

namespace shell {
namespace {

// The well-known name of the tray hosts' registry (the StatusNotifierItem protocol).
constexpr const char* kStatusNotifierWatcher = "org.kde.StatusNotifierWatcher";

}  // namespace

StatusItem::StatusItem(std::function<void()> on_quit)
    : on_quit_(std::move(on_quit)),
      menu_(std::make_unique<QMenu>()),
      tray_(std::make_unique<QSystemTrayIcon>()) {
  quit_action_ = menu_->addAction(QString::fromUtf8(kQuitTitle));
  QObject::connect(quit_action_, &QAction::triggered, menu_.get(), [this] { on_quit_(); });
  tray_->setIcon(StatusIcon());
  tray_->setToolTip(QStringLiteral("Direri"));
  tray_->setContextMenu(menu_.get());

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    watcher_ = std::make_unique<QDBusServiceWatcher>(QString::fromUtf8(kStatusNotifierWatcher), bus,
                                                     QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceRegistered, watcher_.get(),
                     [this] { OnWatcherRegistered(); });
  }
}

StatusItem::~StatusItem() {
  watcher_.reset();
  // The tray item goes before the menu it shows.
  tray_.reset();
  menu_.reset();
}

bool StatusItem::Show() {
  tray_->show();
  if (QSystemTrayIcon::isSystemTrayAvailable()) return true;
  LogLine("No system tray available: Direri runs without its status item");
  return false;
}

void StatusItem::OnWatcherRegistered() {
  // A tray host (re)started: showing the item again registers it with the new watcher.
  LogLine("A system tray appeared: showing the status item");
  tray_->hide();
  tray_->show();
}

}  // namespace shell

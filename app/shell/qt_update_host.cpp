#include "app/shell/qt_update_host.h"

#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "app/core/app_updater.h"

namespace shell {

int QtUpdateHost::runModal(const core::UpdateAlert& alert) {
  QMessageBox box;
  box.setWindowTitle(QStringLiteral("Direri"));
  box.setText(QString::fromStdString(alert.messageText));
  box.setInformativeText(QString::fromStdString(alert.informativeText));
  std::vector<std::string> titles = alert.buttons;
  if (titles.empty()) titles.push_back("OK");
  std::vector<QPushButton*> buttons;
  for (const auto& title : titles) {
    buttons.push_back(box.addButton(QString::fromStdString(title), QMessageBox::ActionRole));
  }
  box.setDefaultButton(buttons.front());
  box.setEscapeButton(buttons.back());
  box.exec();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  }
  return static_cast<int>(buttons.size()) - 1;
}

void QtUpdateHost::activateIgnoringOtherApps() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    window->raise();
    window->activateWindow();
  }
}

void QtUpdateHost::terminate() { QCoreApplication::quit(); }

void QtUpdateHost::log(std::string_view line) { core::LogToSystem(line); }

}  // namespace shell

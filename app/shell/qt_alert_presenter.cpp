#include "app/shell/qt_alert_presenter.h"

#include <algorithm>
#include <string>
#include <utility>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace shell {

namespace {

// Gives the answer once; later calls do nothing.
void Answer(const std::shared_ptr<std::function<void(int)>>& done, int button) {
  if (auto answer = std::exchange(*done, nullptr)) answer(button);
}

}  // namespace

QtAlertPresenter::~QtAlertPresenter() {
  auto open = std::exchange(open_, {});
  for (auto& alert : open) {
    // A box that has answered is already on its way out (deleteLater).
    if (alert.box && *alert.done) delete alert.box.data();
  }
}

void QtAlertPresenter::present(const core::Alert& alert, std::function<void(int button)> done) {
  std::erase_if(open_, [](const Open& open) { return !open.box || !*open.done; });

  auto* box = new QMessageBox;
  box->setWindowTitle(QStringLiteral("Direri"));
  box->setText(QString::fromStdString(alert.message));
  box->setInformativeText(QString::fromStdString(alert.informativeText));
  std::vector<std::string> titles = alert.buttons;
  if (titles.empty()) titles.push_back("OK");
  std::vector<QPushButton*> buttons;
  for (const auto& title : titles) {
    buttons.push_back(box->addButton(QString::fromStdString(title), QMessageBox::ActionRole));
  }
  box->setDefaultButton(buttons.front());
  box->setEscapeButton(buttons.back());
  box->setWindowModality(Qt::ApplicationModal);

  auto answer = std::make_shared<std::function<void(int)>>(std::move(done));
  QObject::connect(box, &QDialog::finished, box, [box, buttons, answer] {
    const auto pressed = std::ranges::find(buttons, box->clickedButton());
    const int index = pressed == buttons.end() ? -1 : static_cast<int>(pressed - buttons.begin());
    box->deleteLater();
    Answer(answer, index);
  });
  // Deleted before it answered: closed without a button.
  QObject::connect(box, &QObject::destroyed, [answer] { Answer(answer, -1); });
  open_.push_back(Open{box, answer});

  box->show();
  box->raise();
  box->activateWindow();
}

std::vector<QMessageBox*> QtAlertPresenter::openAlerts() const {
  std::vector<QMessageBox*> boxes;
  for (const auto& open : open_) {
    if (open.box && *open.done) boxes.push_back(open.box.data());
  }
  return boxes;
}

}  // namespace shell

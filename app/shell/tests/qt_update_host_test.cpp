#include "app/shell/qt_update_host.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace shell {
namespace {

class QtUpdateHostTest : public testing::Test {
 protected:
  void SetUp() override { qputenv("QT_QPA_PLATFORM", "offscreen"); }

  // Runs the alert while `act` handles the box once it is shown; the pressed index.
  int RunAlert(const core::UpdateAlert& alert, std::function<void(QMessageBox&)> act) {
    int argc = 1;
    char name[16] = "app_shell_test";
    char* argv[2] = {name, nullptr};
    QApplication app(argc, argv);
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      shown_text_ = box->text().toStdString();
      shown_informative_ = box->informativeText().toStdString();
      shown_buttons_.clear();
      for (QAbstractButton* button : box->buttons()) {
        shown_buttons_.push_back(button->text().toStdString());
      }
      act(*box);
    });
    return QtUpdateHost().runModal(alert);
  }

  static void Press(QMessageBox& box, const QString& title) {
    for (QAbstractButton* button : box.buttons()) {
      if (button->text() == title) {
        button->click();
        return;
      }
    }
    ADD_FAILURE() << "no button " << title.toStdString();
    box.reject();
  }

  std::string shown_text_, shown_informative_;
  std::vector<std::string> shown_buttons_;
};

TEST_F(QtUpdateHostTest, ShowsTheAlertAndAnswersThePressedButtonsIndex) {
  const core::UpdateAlert required{
      .messageText = "Update required",
      .informativeText = "Please update to the latest version of direri to continue.",
      .buttons = {"Update", "Quit"}};
  EXPECT_EQ(RunAlert(required, [](QMessageBox& box) { Press(box, "Quit"); }), 1);
  EXPECT_EQ(shown_text_, "Update required");
  EXPECT_EQ(shown_informative_, "Please update to the latest version of direri to continue.");
  EXPECT_EQ(RunAlert(required, [](QMessageBox& box) { Press(box, "Update"); }), 0);
  // Closing the box (Escape) presses the last button.
  EXPECT_EQ(RunAlert(required, [](QMessageBox& box) { box.reject(); }), 1);
}

TEST_F(QtUpdateHostTest, AnAlertWithoutButtonsHasOk) {
  const core::UpdateAlert alert{.messageText = "No update available yet"};
  EXPECT_EQ(RunAlert(alert, [](QMessageBox& box) { Press(box, "OK"); }), 0);
  EXPECT_EQ(shown_buttons_, (std::vector<std::string>{"OK"}));
}

}  // namespace
}  // namespace shell

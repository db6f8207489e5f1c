#include "app/shell/qt_alert_presenter.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include "app/shell/device_location.h"
#include "app/shell/qt_main_queue.h"
#include "platform/scheduler/virtual_scheduler.h"

namespace shell {
namespace {

class QtAlertPresenterTest : public testing::Test {
 protected:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override {
    // Answered boxes delete themselves from the event loop; give it that turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app_.reset();
  }

  static QAbstractButton* Button(QMessageBox& box, const QString& title) {
    for (QAbstractButton* button : box.buttons()) {
      if (button->text() == title) return button;
    }
    ADD_FAILURE() << "no button " << title.toStdString();
    return nullptr;
  }

  // Runs the event loop until `answered` holds a value.
  template <typename T>
  static void RunUntil(const std::optional<T>& answered) {
    QEventLoop loop;
    while (!answered) loop.processEvents(QEventLoop::WaitForMoreEvents);
  }

  static std::vector<std::string> Titles(QMessageBox& box) {
    std::vector<std::string> titles;
    for (QAbstractButton* button : box.buttons()) titles.push_back(button->text().toStdString());
    return titles;
  }

  int argc_ = 1;
  char name_[16] = "app_shell_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

const core::Alert kConsent{.message = "Allow Direri to use this Mac's location?",
                           .informativeText = "Asked by a Direri session.",
                           .buttons = {"Allow", "Don't Allow"}};

TEST_F(QtAlertPresenterTest, ShowsTheAlertWithoutWaitingAndAnswersHowItWasClosed) {
  struct Case {
    const char* name;
    std::function<void(QMessageBox&)> close;
    int expected;
  };
  const std::vector<Case> cases = {
      {"first button", [](QMessageBox& box) { Button(box, "Allow")->click(); }, 0},
      {"last button", [](QMessageBox& box) { Button(box, "Don't Allow")->click(); }, 1},
      {"Escape presses the last button",
       [](QMessageBox& box) {
         QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QCoreApplication::sendEvent(&box, &escape);
       },
       1},
      {"rejected without a button", [](QMessageBox& box) { box.reject(); }, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QtAlertPresenter alerts;
    std::optional<int> answered;
    int answers = 0;
    alerts.present(kConsent, [&](int button) {
      answered = button;
      ++answers;
    });
    // Shown and returned: the answer is still to come.
    EXPECT_FALSE(answered);
    ASSERT_EQ(alerts.openAlerts().size(), 1u);
    QMessageBox& box = *alerts.openAlerts().front();
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(box.text().toStdString(), kConsent.message);
    EXPECT_EQ(box.informativeText().toStdString(), kConsent.informativeText);
    EXPECT_EQ(Titles(box), kConsent.buttons);
    EXPECT_EQ(box.defaultButton(), Button(box, "Allow"));

    c.close(box);
    RunUntil(answered);
    EXPECT_EQ(*answered, c.expected);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alerts.openAlerts().empty());
    EXPECT_EQ(answers, 1);
  }
}

TEST_F(QtAlertPresenterTest, OpenAlertsAnswerEachOnceAndThoseLeftOpenAnswerWhenItGoes) {
  std::vector<std::pair<std::string, int>> answers;
  {
    QtAlertPresenter alerts;
    alerts.present({.message = "first", .informativeText = "", .buttons = {}},
                   [&](int b) { answers.emplace_back("first", b); });
    alerts.present(kConsent, [&](int b) { answers.emplace_back("consent", b); });
    alerts.present({.message = "last", .informativeText = "", .buttons = {}},
                   [&](int b) { answers.emplace_back("last", b); });
    ASSERT_EQ(alerts.openAlerts().size(), 3u);
    QMessageBox& first = *alerts.openAlerts()[0];
    EXPECT_EQ(Titles(first), (std::vector<std::string>{"OK"}));
    Button(*alerts.openAlerts()[1], "Don't Allow")->click();
    Button(first, "OK")->click();
    Button(first, "OK")->click();  // a second press of a closed box answers nothing
    EXPECT_EQ(alerts.openAlerts().size(), 1u);
  }
  EXPECT_EQ(answers,
            (std::vector<std::pair<std::string, int>>{{"consent", 1}, {"first", 0}, {"last", -1}}));
}

TEST_F(QtAlertPresenterTest, TheDeviceLocationServiceAsksForConsentInAMessageBox) {
  QtMainQueue main;
  platform::scheduler::VirtualScheduler scheduler;
  // A position plugin that does not exist: once allowed, the source turns out to be off.
  DeviceLocationParts parts({.plugin = "no-such-position-plugin", .parameters = {}});
  auto service = MakeDeviceLocationService(main, scheduler, parts);
  const std::string key(32, '\x07');

  struct Case {
    const char* press;
    std::string_view message;
  };
  for (const Case c : {Case{"Don't Allow", core::DeviceLocationService::kDeclinedMessage},
                       Case{"Allow", core::DeviceLocationService::kServicesOffMessage}}) {
    SCOPED_TRACE(c.press);
    std::optional<core::DeviceLocationService::Result> result;
    service->locate("  for the weather\n", "Trip planner", "req-1", key,
                    [&](core::DeviceLocationService::Result r) { result = std::move(r); });
    ASSERT_EQ(parts.alerts.openAlerts().size(), 1u);
    QMessageBox& box = *parts.alerts.openAlerts().front();
    EXPECT_EQ(box.text().toStdString(), "Allow Direri to use this Mac's location?");
    EXPECT_TRUE(box.informativeText().startsWith("Asked by Trip planner for the weather.\n\n"));
    Button(box, c.press)->click();
    RunUntil(result);
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error().kind, core::DeviceLocationService::Failure::Kind::denied);
    EXPECT_EQ(result->error().message, c.message);
  }
}

}  // namespace
}  // namespace shell

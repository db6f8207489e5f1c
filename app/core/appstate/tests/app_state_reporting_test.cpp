#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core/appstate/app_state_reporting.h"
#include "app/core/appstate/qt_window_source.h"
#include "app/core/main_queue.h"
#include "platform/crash/app_states.h"

namespace appstate {
namespace {

class FakeWindowSource final : public WindowSource {
 public:
  std::vector<WindowInfo> windows() const override { return windows_; }
  std::optional<std::string> keyWindowKind() const override { return key_; }
  int screenCount() const override { return screens_; }
  void observe(Observers observers) override { observers_ = std::move(observers); }

  std::vector<WindowInfo> windows_;
  std::optional<std::string> key_;
  int screens_ = 1;
  Observers observers_;
};

WindowInfo Listed(std::string kind) {
  return {.kind = std::move(kind), .visible = true, .titled = true, .panel = false};
}

Transition Window(std::string state, std::string open) {
  return {.domain = "window", .state = std::move(state), .metadata = {{"open", std::move(open)}}};
}
Transition Display(int count) {
  return {.domain = "display", .state = std::to_string(count) + " displays", .metadata = {}};
}

class AppStateReportingTest : public ::testing::Test {
 protected:
  std::unique_ptr<AppStateReporting> Make() {
    return std::make_unique<AppStateReporting>(
        source_, main_, [this](const Transition& t) { reported_.push_back(t); });
  }

  FakeWindowSource source_;
  core::ManualMainQueue main_;
  std::vector<Transition> reported_;
};

TEST_F(AppStateReportingTest, ReportsBothDomainsOnceAtConstruction) {
  auto reporting = Make();
  EXPECT_EQ(reported_, (std::vector<Transition>{Window("none", ""), Display(1)}));
  EXPECT_EQ(AppStateReporting::reportingDomains(), (std::set<std::string>{"window", "display"}));
}

TEST_F(AppStateReportingTest, WindowStates) {
  struct Case {
    const char* what;
    std::vector<WindowInfo> windows;
    std::optional<std::string> key;
    std::optional<Transition> expected;  // none: nothing reported
  };
  const WindowInfo hidden{.kind = "Hidden", .visible = false, .titled = true, .panel = false};
  const WindowInfo untitled{.kind = "Frameless", .visible = true, .titled = false, .panel = false};
  const WindowInfo panel{.kind = "DashboardPanel", .visible = true, .titled = true, .panel = true};
  const std::vector<Case> cases = {
      {"two of a kind listed once, sorted",
       {Listed("B"), Listed("A"), Listed("B")},
       "A",
       Window("A", "A,B")},
      {"the key changes between windows of one kind",
       {Listed("B"), Listed("A"), Listed("B")},
       "A",
       std::nullopt},
      {"hidden, untitled and panels are not listed; a key panel is named",
       {Listed("A"), hidden, untitled, panel},
       "DashboardPanel",
       Window("DashboardPanel", "A")},
      {"the only listed window closed", {panel}, std::nullopt, Window("none", "")},
  };
  auto reporting = Make();
  reported_.clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    source_.windows_ = c.windows;
    source_.key_ = c.key;
    source_.observers_.windowWillClose();
    EXPECT_TRUE(reported_.empty());  // one turn of the main queue later
    main_.RunPending();
    if (c.expected) {
      EXPECT_EQ(reported_, std::vector<Transition>{*c.expected});
    } else {
      EXPECT_TRUE(reported_.empty());
    }
    reported_.clear();
  }
}

TEST_F(AppStateReportingTest, DisplayCountChangesAreReportedAtOnce) {
  auto reporting = Make();
  reported_.clear();
  source_.screens_ = 2;
  source_.observers_.screensChanged();
  source_.observers_.screensChanged();
  EXPECT_EQ(reported_, std::vector<Transition>{Display(2)});
}

TEST_F(AppStateReportingTest, NothingRunsAfterTheReportingIsGone) {
  auto reporting = Make();
  reported_.clear();
  source_.key_ = "A";
  source_.observers_.keyWindowChanged();
  reporting.reset();
  main_.RunPending();
  EXPECT_TRUE(reported_.empty());
}

// The Qt source on Qt's offscreen platform: real windows, focus and events.
TEST(QtWindowSource, FollowsRealWindows) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "app_core_appstate_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  class QueueOnQt final : public core::MainQueue {
   public:
    void Post(std::function<void()> work) override {
      QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
    }
  } main;
  QtWindowSource source;
  std::vector<Transition> reported;
  AppStateReporting reporting(source, main, [&](const Transition& t) { reported.push_back(t); });
  EXPECT_EQ(reported, (std::vector<Transition>{Window("none", ""), Display(1)}));

  QDialog first;
  QDialog second;
  QMainWindow main_window;
  QWidget tool(nullptr, Qt::Tool);
  first.show();
  second.show();
  main_window.show();
  tool.show();
  first.windowHandle()->requestActivate();
  for (int i = 0; i < 50 && QGuiApplication::focusWindow() != first.windowHandle(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  QCoreApplication::processEvents();
  ASSERT_EQ(QGuiApplication::focusWindow(), first.windowHandle());
  // The tool window is not listed; the two dialogs are one kind.
  EXPECT_EQ(reported.back(), Window("QDialog", "QDialog,QMainWindow"));

  reported.clear();
  first.close();
  second.close();
  main_window.close();
  tool.close();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back().metadata,
            (std::vector<std::pair<std::string, std::string>>{{"open", ""}}));
}

}  // namespace
}  // namespace appstate

#include "app/core/appstate/qt_window_source.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace appstate {
namespace {

std::string KindOf(const QWindow& window) {
  // A widget's window is Qt's own wrapper: the widget's class names the kind.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->windowHandle() == &window) return widget->metaObject()->className();
  }
  return window.metaObject()->className();
}

bool IsPanel(const QWindow& window) {
  const Qt::WindowType type = window.type();
  return type == Qt::Tool || type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen ||
         type == Qt::Drawer || type == Qt::Sheet;
}

bool IsTitled(const QWindow& window) {
  const Qt::WindowType type = window.type();
  return (type == Qt::Window || type == Qt::Dialog) &&
         !window.flags().testFlag(Qt::FramelessWindowHint);
}

}  // namespace

QtWindowSource::QtWindowSource() = default;

QtWindowSource::~QtWindowSource() {
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->removeEventFilter(this);
}

std::vector<WindowInfo> QtWindowSource::windows() const {
  std::vector<WindowInfo> listed;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    listed.push_back({.kind = KindOf(*window),
                      .visible = window->isVisible(),
                      .titled = IsTitled(*window),
                      .panel = IsPanel(*window)});
  }
  return listed;
}

std::optional<std::string> QtWindowSource::keyWindowKind() const {
  QWindow* focus = QGuiApplication::focusWindow();
  if (focus == nullptr) return std::nullopt;
  // A child window's focus belongs to its top-level window.
  while (focus->parent() != nullptr) focus = focus->parent();
  return KindOf(*focus);
}

int QtWindowSource::screenCount() const {
  return static_cast<int>(QGuiApplication::screens().size());
}

void QtWindowSource::observe(Observers observers) {
  observers_ = std::move(observers);
  auto* app = qGuiApp;
  QObject::connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow*) {
    if (observers_.keyWindowChanged) observers_.keyWindowChanged();
  });
  const auto screens = [this](QScreen*) {
    if (observers_.screensChanged) observers_.screensChanged();
  };
  QObject::connect(app, &QGuiApplication::screenAdded, this, screens);
  QObject::connect(app, &QGuiApplication::screenRemoved, this, screens);
  app->installEventFilter(this);
}

bool QtWindowSource::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::Close || event->type() == QEvent::Hide ||
       event->type() == QEvent::Show) &&
      watched->isWindowType() && observers_.windowWillClose) {
    observers_.windowWillClose();
  }
  return false;
}

std::shared_ptr<void> MakeQtAppStateReporting(core::MainQueue& main) {
  struct Holder {
    explicit Holder(core::MainQueue& main) : reporting(source, main) {}
    QtWindowSource source;
    AppStateReporting reporting;
  };
  return std::make_shared<Holder>(main);
}

}  // namespace appstate

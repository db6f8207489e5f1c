#include "app/shell/application.h"

#include <signal.h>

#include <cstdio>
#include <string>

#include <QApplication>
#include <QCommandLineParser>
#include <QStringList>

#include "app/core/app_environment.h"
#include "app/shell/app_delegate.h"
#include "app/shell/log.h"
#include "app/shell/quit_signals.h"

namespace shell {
namespace {

std::string SignalName(int signal_number) {
  switch (signal_number) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    default:
      return "signal " + std::to_string(signal_number);
  }
}

void DescribeOptions(QCommandLineParser& parser) {
  // Qt's own options are single-dash words ("-reverse"): never read them as bundled letters.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(
      QStringLiteral("Direri, the desktop app: runs in the system tray; its menu quits it."));
  parser.addHelpOption();
  parser.addVersionOption();
}

}  // namespace

int Main(int argc, char** argv) {
  QCoreApplication::setApplicationName(QStringLiteral("Direri"));
  QCoreApplication::setOrganizationName(QStringLiteral("Direri"));
  const std::string version =
      core::BundleInfo::Main().String(core::BundleInfo::kShortVersionKey).value_or("");
  QCoreApplication::setApplicationVersion(QString::fromStdString(version));

  // --help and --version are answered before the application connects to a display, so they
  // work without one. Other options (Qt's own among them) are checked once it runs.
  {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser early;
    DescribeOptions(early);
    early.parse(arguments);
    if (early.isSet(QStringLiteral("help"))) {
      // Without an application object Qt cannot name the program in the usage line.
      QString help = early.helpText();
      help.replace(QStringLiteral("<executable_name>"), QStringLiteral("Direri"));
      std::fputs(help.toLocal8Bit().constData(), stdout);
      return 0;
    }
    if (early.isSet(QStringLiteral("version"))) {
      std::printf("Direri %s\n", version.c_str());
      return 0;
    }
  }

  QApplication app(argc, argv);
  // The app lives in the tray: closing its last window does not end it.
  QApplication::setQuitOnLastWindowClosed(false);
  QCommandLineParser parser;
  DescribeOptions(parser);
  parser.process(app);

  auto signals_watcher = QuitSignals::Install([](int signal_number) {
    LogLine("Received " + SignalName(signal_number) + ": quitting Direri");
    QCoreApplication::quit();
  });
  if (!signals_watcher) {
    std::fprintf(stderr, "Direri: %s\n", signals_watcher.error().message().c_str());
    return 1;
  }

  auto folders = AppFolders::FromEnvironment();
  if (!folders) {
    std::fprintf(stderr, "Direri: %s\n", folders.error().message().c_str());
    return 1;
  }
  auto created = AppDelegate::Create([] { QCoreApplication::quit(); }, *folders);
  if (!created) {
    std::fprintf(stderr, "Direri: %s\n", created.error().message().c_str());
    return 1;
  }
  AppDelegate& delegate = **created;
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                   [&delegate] { delegate.applicationWillTerminate(); });
  QObject::connect(&app, &QGuiApplication::applicationStateChanged, &app,
                   [&delegate](Qt::ApplicationState state) {
                     if (state == Qt::ApplicationInactive) delegate.applicationDidResignActive();
                   });
  delegate.main().Post([&delegate] {
    delegate.applicationDidFinishLaunching();
    // After the launch task, which the line above queued.
    delegate.main().Post([] { LogLine("Direri is running"); });
  });
  const int status = QApplication::exec();
  LogLine("Direri quit");
  return status;
}

}  // namespace shell

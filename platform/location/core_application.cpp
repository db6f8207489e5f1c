#include "platform/location/core_application.h"

#include <QtCore/QCoreApplication>

namespace platform::location {

void EnsureCoreApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "direri";
  static char* argv[] = {name, nullptr};
  static auto* application = new QCoreApplication(argc, argv);
  (void)application;
}

}  // namespace platform::location

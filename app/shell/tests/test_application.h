#pragma once

#include <QCoreApplication>

namespace shell {

// The one Qt application object a test needs, with the argument list Qt keeps pointers into
// for as long as the application lives.
template <typename App = QCoreApplication>
class TestApplication {
 public:
  TestApplication() : app_(argc_, argv_) {}

 private:
  int argc_ = 1;
  char name_[16] = "app_shell_test";
  char* argv_[2] = {name_, nullptr};
  App app_;
};

}  // namespace shell

// Installs the failure handlers, reports app states, then fails as its argument says:
//   crash_child <folder> <report id> --throw|--throw-int|--segv|--abort|--ok
// It prints "ready <pid> <installed again>" before failing ("installed again" is 0: a second
// install changes nothing).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/crash/app_states.h"
#include "platform/crash/handlers.h"

namespace {

[[gnu::noinline]] void FailByWrite(volatile int* target) { *target = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(
        stderr,
        "usage: crash_child <folder> <report id> --throw|--throw-int|--segv|--abort|--ok\n");
    return 2;
  }
  platform::crash::Install({.folder = argv[1], .report_id = argv[2], .app_version = "1.2.3"});
  const bool again =
      platform::crash::Install({.folder = "/nonexistent", .report_id = "X", .app_version = ""});
  platform::crash::EnableStateReportingDomains({"window", "display"});
  platform::crash::StateReporter("window").ReportTransition("none", {{"open", ""}});
  platform::crash::StateReporter("window").ReportTransition("SessionWindow",
                                                            {{"open", "SessionWindow"}});
  platform::crash::StateReporter("display").ReportTransition("1 displays");
  std::printf("ready %d %d\n", static_cast<int>(getpid()), again ? 1 : 0);
  std::fflush(stdout);

  const std::string mode = argv[3];
  if (mode == "--throw") throw std::runtime_error("disk \"full\"");
  if (mode == "--throw-int") throw 42;
  if (mode == "--segv")
    FailByWrite(reinterpret_cast<volatile int*>(static_cast<std::uintptr_t>(8)));
  if (mode == "--abort") std::abort();
  return 0;
}

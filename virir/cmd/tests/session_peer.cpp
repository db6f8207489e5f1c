// A stand-in for a session command in the tests: starts the way `zeru` does (the signal
// context, then the launch payload), hands a credential to the desktop app through a file, and
// once a signal has ended its context, ends as its argument says:
//
//   cmd_session_peer fatal   core::log::PrintFatal, as `zeru` ends on a failure;
//   cmd_session_peer exit    std::exit, as a command that returns.
//
// The hand-over runs on a thread of its own under a context no signal ends, so that only the
// process's way out can take its file away. Standard output carries the request lines, standard
// error one line per event.

#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "base/context.h"
#include "virir/cmd/session_commands.h"
#include "virir/cmd/signal_context.h"
#include "virir/core/log/standard.h"
#include "virir/internal/config/credentials.h"

namespace {

void Say(const std::string& line) {
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace

int main(int argc, char* argv[]) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::string ending = argc > 1 ? argv[1] : "fatal";

  cmd::SignalContext signals;
  const config::Config payload = cmd::LoadSessionPayload(signals);
  Say("loaded user=" + payload.ZeruUserID);

  std::thread hand_over([] {
    const base::Result<void> imported =
        config::ImportCredential(base::Context(), "API_KEY", "Key", "secret");
    Say(imported ? std::string("imported") : "import failed: " + imported.error().message());
  });

  std::mutex mutex;
  std::condition_variable cv;
  std::unique_lock lock(mutex);
  signals.context().Wait(cv, lock, [] { return false; });
  Say("stopping");
  if (ending == "exit") std::exit(0);
  core::log::PrintFatal("stopped: " + signals.context().Err()->message());
}

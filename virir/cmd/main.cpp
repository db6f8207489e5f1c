// direri-agent's entry point. The desktop app starts it once per session; coding agents run its
// thread commands.

#include <csignal>

#include "virir/cmd/execute.h"

int main(int argc, char* argv[]) {
  // Writing to a closed pipe fails with an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  return cmd::Execute(argc, argv);
}

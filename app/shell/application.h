#pragma once

namespace shell {

// The program Direri: reads the command line (--help, --version), starts the Qt application
// with the app delegate, quits cleanly on the status item's "Quit Direri", SIGTERM or SIGINT
// (status 0), and returns the program's exit status.
int Main(int argc, char** argv);

}  // namespace shell

#pragma once

namespace cmd {

// Runs the command named by the process's arguments. A command that fails has its error's
// text written on standard output and the process ends with status 1; otherwise the result is
// 0, unless the command ended the process itself.
int Execute(int argc, char** argv);

}  // namespace cmd

#include "virir/cmd/execute.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "virir/cmd/session_commands.h"

namespace cmd {

int Execute(int argc, char** argv) {
  CLI::App root("Direri Virir", "direri-virir");
  root.require_subcommand(0, 1);

  std::vector<std::string> zeru_args;
  CLI::App* zeru =
      root.add_subcommand("zeru", "Zeru is a tool that helps you build your Zeru project.");
  zeru->add_option("args", zeru_args, "[workflow_id] [workstation_id] [workstation_name]")
      ->expected(0, 3);
  zeru->callback([&] {
    zeru_args.resize(3);
    runWorkflowSession(zeru_args[0], zeru_args[1], zeru_args[2]);
  });

  try {
    root.parse(argc, argv);
  } catch (const CLI::Success& help) {
    return root.exit(help);
  } catch (const CLI::ParseError& error) {
    // The framework's own lines on standard error, the error once more on standard output.
    root.exit(error);
    std::printf("%s\n", error.what());
    return 1;
  }
  if (root.get_subcommands().empty()) std::fputs(root.help().c_str(), stdout);
  return 0;
}

}  // namespace cmd

// direri-agent's entry point. The desktop app starts it once per session; its commands are
// added here as they are built.

#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view kUsage =
    "Usage: direri-agent <command> [arguments]\n"
    "\n"
    "direri-agent runs Direri's agent sessions and the commands that agents use.\n"
    "\n"
    "Options:\n"
    "  -h, --help   Show this help.\n";

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fputs(kUsage.data(), stdout);
    return 0;
  }
  const std::string_view command = argv[1];
  if (command == "-h" || command == "--help" || command == "help") {
    std::fputs(kUsage.data(), stdout);
    return 0;
  }
  std::printf("Error: unknown command \"%s\" for \"direri-agent\"\n\n", argv[1]);
  std::fputs(kUsage.data(), stdout);
  return 1;
}

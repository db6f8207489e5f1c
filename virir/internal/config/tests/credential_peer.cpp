// A stand-in for direri-agent in the tests: loads the launch payload from its standard input the
// way the agent's commands do, then runs the credential requests its arguments name and prints
// what happened on standard error, one line each. Standard output carries only the request
// lines, as in the agent.
//
//   config_credential_peer [--fatal] [--fast] [--parallel] OPERATION...
//
// --fatal loads with LoadFromStdin (which ends the process on failure), --fast runs the
// requests' time-outs 1000 times faster, --parallel starts every operation at once. Operations:
// token, keyring, slack, credentials=A,B, import=KEY:TITLE:VALUE, save=KEY:TITLE, children (runs
// a shell that prints ACCESS_TOKEN, DIRERI_ENVIRONMENT and its open descriptors).

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "virir/internal/config/credentials.h"
#include "virir/internal/config/load.h"

extern char** environ;

namespace {

void Say(const std::string& line) {
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

std::string Link(const char* path) {
  char target[256];
  const ssize_t n = ::readlink(path, target, sizeof(target));
  return n < 0 ? std::string("?") : std::string(target, static_cast<size_t>(n));
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// Runs a shell whose output comes back through a pipe, and prints each of its lines.
void Children() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Say("result children: error pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  const char* script =
      "printf 'env %s|%s\\n' \"$ACCESS_TOKEN\" \"$DIRERI_ENVIRONMENT\"; ls -l /proc/$$/fd";
  const char* argv[] = {"/bin/sh", "-c", script, nullptr};
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return Say("result children: error spawn");
  }
  std::string output;
  char chunk[4096];
  for (ssize_t n; (n = ::read(fds[0], chunk, sizeof(chunk))) > 0;) {
    output.append(chunk, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  for (const std::string& line : Split(output, '\n')) {
    if (!line.empty()) Say("child " + line);
  }
}

template <typename T, typename Show>
void Report(const std::string& operation, const base::Result<T>& result, Show show) {
  if (!result) return Say("result " + operation + ": error " + result.error().message());
  if constexpr (std::is_void_v<T>) {
    Say("result " + operation + ": ok ");
  } else {
    Say("result " + operation + ": ok " + show(*result));
  }
}

void Run(const std::string& operation, const base::Context& ctx) {
  const size_t equals = operation.find('=');
  const std::string name = operation.substr(0, equals);
  const std::string argument = equals == std::string::npos ? "" : operation.substr(equals + 1);
  const auto nothing = [] { return std::string(); };
  if (name == "token") {
    Report(name, config::RequestDireriAccessToken(ctx), [](const std::string& t) { return t; });
  } else if (name == "keyring") {
    Report(name, config::RequestContentKeyring(ctx),
           [](const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); });
  } else if (name == "slack") {
    Report(name, config::RequestSlackConnection(ctx), [](const config::SlackConnections& s) {
      return s.Connection ? s.Connection->Token : std::string("none");
    });
  } else if (name == "credentials") {
    Report(name, config::RequestCredentials(ctx, Split(argument, ',')),
           [](const std::map<std::string, std::string>& values) {
             std::string text;
             for (const auto& [key, value] : values) text += key + "=" + value + ";";
             return text;
           });
  } else if (name == "import") {
    const auto parts = Split(argument, ':');
    Report(name, config::ImportCredential(ctx, parts.at(0), parts.at(1), parts.at(2)), nothing);
  } else if (name == "save") {
    const auto parts = Split(argument, ':');
    Report(name, config::SaveCredential(ctx, parts.at(0), parts.at(1)), nothing);
  } else if (name == "children") {
    Children();
  } else {
    Say("unknown operation " + operation);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  bool fatal = false;
  bool fast = false;
  bool parallel = false;
  std::vector<std::string> operations;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--fatal") {
      fatal = true;
    } else if (arg == "--fast") {
      fast = true;
    } else if (arg == "--parallel") {
      parallel = true;
    } else {
      operations.push_back(arg);
    }
  }

  Say("stdin " + Link("/proc/self/fd/0"));
  config::Config config;
  if (fatal) {
    config = config::LoadFromStdin();
  } else {
    auto loaded = config::LoadRequiredFromStdin();
    if (!loaded) {
      Say("load error: " + loaded.error().message());
      return 3;
    }
    config = *std::move(loaded);
  }
  Say("loaded user=" + config.ZeruUserID + " env=" + config.ZeruEnvironment +
      " launched=" + (config::LaunchedWithPayload() ? "1" : "0") + " channel=" +
      (config::MacCredentialsAvailable() ? "1" : "0") + " fd0=" + Link("/proc/self/fd/0"));

  const base::Context ctx =
      fast ? base::Context(std::make_shared<base::ScaledClock>(1000.0)) : base::Context();
  if (parallel) {
    std::vector<std::thread> threads;
    for (const std::string& operation : operations) {
      threads.emplace_back([&ctx, operation] { Run(operation, ctx); });
    }
    for (std::thread& thread : threads) thread.join();
  } else {
    for (const std::string& operation : operations) Run(operation, ctx);
  }
  return 0;
}

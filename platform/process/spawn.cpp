#include "platform/process/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/posix/errno_error.h"
#include "platform/process/pidfd.h"

namespace platform::process {

namespace {

// Spawn settings released when they go out of scope.
struct SpawnSettings {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
};

void Connect(SpawnSettings& settings, int fd, int target, int null_flags) {
  if (fd >= 0) {
    posix_spawn_file_actions_adddup2(&settings.actions, fd, target);
  } else {
    posix_spawn_file_actions_addopen(&settings.actions, target, "/dev/null", null_flags, 0);
  }
}

}  // namespace

int StatusOf(int wait_status) {
  if (WIFSIGNALED(wait_status)) return -WTERMSIG(wait_status);
  return WEXITSTATUS(wait_status);
}

int Reap(pid_t pid) {
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  return wait_status;
}

base::Result<Spawned> Spawn(const SpawnRequest& request) {
  if (request.argv.empty() || request.argv.front().empty()) {
    return base::Fail("start: no program given");
  }
  const std::string& program = request.argv.front();

  SpawnSettings settings;
  Connect(settings, request.input, STDIN_FILENO, O_RDONLY);
  Connect(settings, request.output, STDOUT_FILENO, O_WRONLY);
  Connect(settings, request.error, STDERR_FILENO, O_WRONLY);
  if (!request.working_dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&settings.actions, request.working_dir.c_str());
  }
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&settings.attributes, &defaults);
  posix_spawnattr_setsigmask(&settings.attributes, &none);
  posix_spawnattr_setpgroup(&settings.attributes, 0);
  posix_spawnattr_setflags(&settings.attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  for (const std::string& arg : request.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : request.env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  Spawned spawned;
  const int failed = ::posix_spawnp(&spawned.pid, program.c_str(), &settings.actions,
                                    &settings.attributes, argv.data(), envp.data());
  if (failed != 0) return std::unexpected(base::posix::ErrnoError("start", program, failed));
  spawned.pidfd = OpenPidfd(spawned.pid);
  if (!spawned.pidfd.valid()) {
    const int error = errno;
    ::kill(-spawned.pid, SIGKILL);
    Reap(spawned.pid);
    return std::unexpected(base::posix::ErrnoError("start", program, error));
  }
  return spawned;
}

}  // namespace platform::process

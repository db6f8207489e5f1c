#include "platform/process/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "base/posix/errno_error.h"
#include "base/posix/unique_fd.h"
#include "platform/process/pidfd.h"

extern char** environ;

namespace platform::process {

namespace {

bool Removed(std::string_view entry, const RunOptions& options) {
  const std::string_view name = entry.substr(0, entry.find('='));
  if (std::find(options.unset_env.begin(), options.unset_env.end(), name) !=
      options.unset_env.end()) {
    return true;
  }
  return std::any_of(options.unset_env_suffixes.begin(), options.unset_env_suffixes.end(),
                     [&](const std::string& suffix) { return name.ends_with(suffix); });
}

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

int StatusOf(int wait_status) {
  if (WIFSIGNALED(wait_status)) return -WTERMSIG(wait_status);
  return WEXITSTATUS(wait_status);
}

std::string DurationText(base::Clock::Duration duration) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  if (ms % 1000 == 0) return fmt::format("{}s", ms / 1000);
  return fmt::format("{}ms", ms);
}

}  // namespace

base::Result<RunResult> Run(const base::Context& ctx, const RunOptions& options) {
  if (options.argv.empty() || options.argv.front().empty()) {
    return base::Fail("start: no program given");
  }
  const std::string& program = options.argv.front();

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return std::unexpected(base::posix::ErrnoError("start", program, errno));
  }
  base::posix::UniqueFd read_end(fds[0]);
  base::posix::UniqueFd write_end(fds[1]);

  SpawnSettings settings;
  posix_spawn_file_actions_addopen(&settings.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&settings.actions, write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&settings.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (!options.working_dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&settings.actions, options.working_dir.c_str());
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
  for (const std::string& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!Removed(*entry, options)) envp.push_back(*entry);
  }
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, program.c_str(), &settings.actions, &settings.attributes,
                                     argv.data(), envp.data());
  write_end.Reset();
  if (spawned != 0) return std::unexpected(base::posix::ErrnoError("start", program, spawned));
  const base::posix::UniqueFd pidfd = OpenPidfd(pid);
  if (!pidfd.valid()) {
    const int error = errno;
    ::kill(-pid, SIGKILL);
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(base::posix::ErrnoError("start", program, error));
  }

  // Reads the output until the child ends (its output may end earlier, or never when something
  // it left running holds it open), within the limits.
  const base::Context limited = ctx.WithTimeout(options.time_limit);
  RunResult result;
  std::optional<base::Error> stopped;
  ::fcntl(read_end.get(), F_SETFL, O_NONBLOCK);
  const auto drain = [&] {
    while (read_end.valid()) {
      char buffer[4096];
      const ssize_t got = ::read(read_end.get(), buffer, sizeof buffer);
      if (got > 0) {
        const std::size_t room = options.max_output - result.output.size();
        const std::size_t kept = std::min(room, static_cast<std::size_t>(got));
        result.output.append(buffer, kept);
        if (kept < static_cast<std::size_t>(got)) result.output_cut = true;
        continue;
      }
      if (got == 0 || (errno != EAGAIN && errno != EINTR)) read_end.Reset();
      break;
    }
  };
  while (true) {
    if (limited.Err()) {
      stopped = ctx.Err() ? *ctx.Err()
                          : base::Error(kTimedOut, fmt::format("{} timed out after {}", program,
                                                               DurationText(options.time_limit)));
      break;
    }
    pollfd waits[2] = {{pidfd.get(), POLLIN, 0}, {read_end.get(), POLLIN, 0}};
    const int ready = ::poll(waits, read_end.valid() ? 2 : 1, kPollInterval.count());
    if (ready <= 0) continue;
    if (waits[1].revents != 0) drain();
    if (waits[0].revents != 0) {
      ::kill(-pid, SIGKILL);  // what it left running, before the output is read to its end
      drain();
      break;
    }
  }
  // The child is not reaped yet, so its pid, and the group id, are still its own.
  ::kill(-pid, SIGKILL);
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (stopped) return std::unexpected(*stopped);
  result.status = StatusOf(wait_status);
  return result;
}

}  // namespace platform::process

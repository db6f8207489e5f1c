#include "platform/process/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "base/posix/errno_error.h"
#include "base/posix/unique_fd.h"
#include "platform/process/spawn.h"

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

  SpawnRequest request;
  request.argv = options.argv;
  request.working_dir = options.working_dir;
  if (options.env) {
    request.env = *options.env;
  } else {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (!Removed(*entry, options)) request.env.emplace_back(*entry);
    }
  }
  request.output = write_end.get();
  base::Result<Spawned> spawned = Spawn(request);
  write_end.Reset();
  if (!spawned) return std::unexpected(spawned.error());
  const pid_t pid = spawned->pid;
  const base::posix::UniqueFd pidfd = std::move(spawned->pidfd);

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
  const int wait_status = Reap(pid);
  if (stopped) return std::unexpected(*stopped);
  result.status = StatusOf(wait_status);
  return result;
}

}  // namespace platform::process

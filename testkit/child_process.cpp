#include "testkit/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "base/posix/io.h"

extern char** environ;

namespace testkit {

using base::posix::UniqueFd;

ChildProcess::ChildProcess(Options options) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  out_fd_.Reset(out_pipe[0]);
  const UniqueFd child_out(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  err_fd_.Reset(err_pipe[0]);
  const UniqueFd child_err(err_pipe[1]);
  // The child's ends are closed here once the child has its copies.
  UniqueFd child_in;
  switch (options.input) {
    case Input::kPipe: {
      int in_pipe[2];
      if (::pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
      child_in.Reset(in_pipe[0]);
      in_.Reset(in_pipe[1]);
      break;
    }
    case Input::kTerminal: {
      int primary = -1;
      int secondary = -1;
      if (::openpty(&primary, &secondary, nullptr, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
      }
      ::fcntl(primary, F_SETFD, FD_CLOEXEC);
      ::fcntl(secondary, F_SETFD, FD_CLOEXEC);
      terminal_.Reset(primary);
      child_in.Reset(secondary);
      break;
    }
    case Input::kDevNull:
      child_in.Reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
      break;
  }

  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& name : options.unset_env) env.erase(name);
  for (const auto& [name, value] : options.env) env[name] = value;
  std::vector<std::string> env_entries;
  for (const auto& [name, value] : env) env_entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : env_entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (auto& arg : options.argv) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, child_in.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, child_out.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, child_err.get(), 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  const int failed = ::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    pid_ = -1;
    throw std::runtime_error(std::string("spawn failed: ") + std::strerror(failed));
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

bool ChildProcess::Write(std::string_view bytes) {
  return base::posix::WriteAll(in_.get(), bytes) == 0;
}

void ChildProcess::CloseInput() { in_.Reset(); }

// Reads whatever is ready on standard output and error, waiting at most `timeout` for
// something to arrive; false when both have ended.
bool ChildProcess::Pump(std::chrono::milliseconds timeout) {
  pollfd fds[2] = {{out_fd_.get(), POLLIN, 0}, {err_fd_.get(), POLLIN, 0}};
  if (!out_fd_.valid() && !err_fd_.valid()) return false;
  const int ready = ::poll(fds, 2, static_cast<int>(timeout.count()));
  if (ready <= 0) return true;
  char buffer[4096];
  UniqueFd* ends[2] = {&out_fd_, &err_fd_};
  std::string* sinks[2] = {&out_, &err_};
  for (int i = 0; i < 2; ++i) {
    if (!ends[i]->valid() || fds[i].revents == 0) continue;
    const ssize_t n = ::read(ends[i]->get(), buffer, sizeof(buffer));
    if (n > 0) {
      sinks[i]->append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      ends[i]->Reset();
    }
  }
  return true;
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto newline = out_.find('\n');
    if (newline != std::string::npos) {
      std::string line = out_.substr(0, newline);
      out_.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !out_fd_.valid()) return std::nullopt;
    Pump(left);
  }
}

bool ChildProcess::AwaitErrors(const std::function<bool(const std::string&)>& done,
                               std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done(err_)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !err_fd_.valid()) return false;
    Pump(left);
  }
  return true;
}

bool ChildProcess::AwaitCaught(int signal, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::string path = "/proc/" + std::to_string(pid_) + "/status";
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream status(path);
    for (std::string line; std::getline(status, line);) {
      // "SigCgt:\t0000000000004002": the caught signals as a hexadecimal mask, bit n-1 for n.
      if (!line.starts_with("SigCgt:")) continue;
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      if ((caught >> (signal - 1)) & 1) return true;
    }
    siginfo_t ended{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        ended.si_pid == pid_) {
      return false;
    }
    Pump(std::chrono::milliseconds(5));
  }
  return false;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // The rest of the output; a grandchild that keeps the pipes open stops this after 2 s.
      const auto drain_until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (Pump(std::chrono::milliseconds(50)) &&
             std::chrono::steady_clock::now() < drain_until) {
      }
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      return status_;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    Pump(std::min(left, std::chrono::milliseconds(20)));
  }
}

}  // namespace testkit

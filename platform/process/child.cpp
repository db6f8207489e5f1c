#include "platform/process/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <optional>

#include "base/posix/errno_error.h"
#include "base/posix/unique_fd.h"
#include "base/task_group.h"
#include "base/text.h"
#include "platform/process/spawn.h"

extern char** environ;

namespace platform::process {

namespace {

using base::posix::UniqueFd;

// How much standard error is read at once.
constexpr std::size_t kStderrChunk = 4096;

// A one-way wake-up for threads blocked in poll: once raised it stays raised.
class Latch {
 public:
  Latch() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  bool valid() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  void Raise() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd_.get(), &one, sizeof one);
  }

 private:
  UniqueFd fd_;
};

// Waits until `fd` is ready for `events` or `latch` is raised; true when `fd` is ready.
bool PollOrLatch(int fd, short events, const Latch& latch, int timeout_ms = -1) {
  while (true) {
    pollfd waits[2] = {{fd, events, 0}, {latch.fd(), POLLIN, 0}};
    const int ready = ::poll(waits, 2, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (waits[1].revents != 0) return false;
    return ready > 0;
  }
}

// write(2) with SIGPIPE held back on this thread, so that a child that went away fails the write
// with EPIPE instead of ending this program.
ssize_t WriteWithoutSigpipe(int fd, std::string_view bytes) {
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  sigset_t old_mask;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
  const ssize_t written = ::write(fd, bytes.data(), bytes.size());
  const int error = errno;
  if (written < 0 && error == EPIPE && !was_pending) {
    const timespec none{};
    while (sigtimedwait(&pipe_only, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = error;
  return written;
}

}  // namespace

struct Child::Impl {
  std::string program;
  pid_t pid = -1;
  UniqueFd pidfd;
  UniqueFd input;      // our end of standard input, non-blocking; under write_mutex
  UniqueFd output;     // our end of standard output, non-blocking
  UniqueFd errors;     // our end of standard error, non-blocking; invalid when dropped
  Latch input_closed;  // raised by CloseInput and Kill: writers stop
  Latch killed;        // raised by Kill: readers stop once nothing is left to read

  std::mutex write_mutex;  // one writer at a time, so that writes never interleave

  std::mutex state_mutex;
  bool reaped = false;  // under state_mutex; the pid and group id are ours until then
  int status = 0;

  std::size_t stderr_keep = 0;
  mutable std::mutex stderr_mutex;
  mutable std::condition_variable stderr_changed;
  std::string stderr_tail;  // under stderr_mutex
  bool stderr_done = true;  // under stderr_mutex
  std::optional<base::TaskGroup> stderr_reader;

  void SignalGroup(int signal) {
    std::lock_guard lock(state_mutex);
    if (!reaped) ::kill(-pid, signal);
  }

  void KeepStderr(const char* bytes, std::size_t size) {
    std::lock_guard lock(stderr_mutex);
    stderr_tail.append(bytes, size);
    // Cut in amortised constant time: only once twice the kept size has gathered.
    if (stderr_tail.size() > 2 * stderr_keep) {
      stderr_tail.erase(0, stderr_tail.size() - stderr_keep);
    }
  }

  // Reads standard error until it ends, the child ends (then what it left is read) or Kill.
  void ReadStderr() {
    char buffer[kStderrChunk];
    bool draining = false;
    while (true) {
      const ssize_t got = ::read(errors.get(), buffer, sizeof buffer);
      if (got > 0) {
        KeepStderr(buffer, static_cast<std::size_t>(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got == 0 || errno != EAGAIN || draining) break;
      pollfd waits[3] = {
          {errors.get(), POLLIN, 0}, {pidfd.get(), POLLIN, 0}, {killed.fd(), POLLIN, 0}};
      if (::poll(waits, 3, -1) < 0) continue;
      // Once the child has ended, what it wrote is in the pipe: read it and stop, even when
      // something it left running still holds the pipe open.
      if (waits[1].revents != 0 || waits[2].revents != 0) draining = true;
    }
    std::lock_guard lock(stderr_mutex);
    stderr_done = true;
    stderr_changed.notify_all();
  }

  void AwaitStderr() const {
    std::unique_lock lock(stderr_mutex);
    stderr_changed.wait(lock, [&] { return stderr_done; });
  }
};

base::Result<std::unique_ptr<Child>> Child::Start(const ChildOptions& options) {
  if (options.argv.empty() || options.argv.front().empty()) {
    return base::Fail("start: no program given");
  }
  auto impl = std::make_unique<Impl>();
  impl->program = options.argv.front();
  impl->stderr_keep = options.stderr_keep;
  const auto start_error = [&](int error) {
    return std::unexpected(base::posix::ErrnoError("start", impl->program, error));
  };
  if (!impl->input_closed.valid() || !impl->killed.valid()) return start_error(errno);

  // Our ends are non-blocking and close-on-exec; the child's ends are closed here once it has
  // its copies.
  const auto make_pipe = [](UniqueFd& ours, UniqueFd& theirs, bool ours_reads) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    ours.Reset(ours_reads ? fds[0] : fds[1]);
    theirs.Reset(ours_reads ? fds[1] : fds[0]);
    return ::fcntl(ours.get(), F_SETFL, O_NONBLOCK) == 0;
  };
  UniqueFd child_input;
  UniqueFd child_output;
  UniqueFd child_errors;
  if (!make_pipe(impl->input, child_input, false) || !make_pipe(impl->output, child_output, true) ||
      (options.stderr_keep > 0 && !make_pipe(impl->errors, child_errors, true))) {
    return start_error(errno);
  }

  SpawnRequest request;
  request.argv = options.argv;
  request.working_dir = options.working_dir;
  if (options.env) {
    request.env = *options.env;
  } else {
    for (char** entry = environ; *entry != nullptr; ++entry) request.env.emplace_back(*entry);
  }
  request.input = child_input.get();
  request.output = child_output.get();
  request.error = child_errors.get();
  base::Result<Spawned> spawned = Spawn(request);
  if (!spawned) return std::unexpected(spawned.error());
  impl->pid = spawned->pid;
  impl->pidfd = std::move(spawned->pidfd);

  if (impl->errors.valid()) {
    impl->stderr_done = false;
    impl->stderr_reader.emplace();
    Impl* raw = impl.get();
    if (!impl->stderr_reader->TryStart([raw](const base::Context&) { raw->ReadStderr(); })) {
      impl->stderr_done = true;
    }
  }
  return std::unique_ptr<Child>(new Child(std::move(impl)));
}

Child::Child(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Child::~Child() {
  Kill();
  Wait();
  impl_->stderr_reader.reset();
}

pid_t Child::pid() const { return impl_->pid; }

base::Result<void> Child::Write(std::string_view bytes) {
  std::lock_guard lock(impl_->write_mutex);
  const auto failed = [&](int error) {
    return std::unexpected(base::posix::ErrnoError("write to", impl_->program, error));
  };
  while (!bytes.empty()) {
    if (!impl_->input.valid()) return failed(EPIPE);
    const ssize_t written = WriteWithoutSigpipe(impl_->input.get(), bytes);
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EAGAIN) return failed(error);
    if (!PollOrLatch(impl_->input.get(), POLLOUT, impl_->input_closed)) return failed(EPIPE);
  }
  return {};
}

void Child::CloseInput() {
  impl_->input_closed.Raise();
  std::lock_guard lock(impl_->write_mutex);
  impl_->input.Reset();
}

base::Result<std::size_t> Child::Read(std::span<char> buffer) {
  while (true) {
    const ssize_t got = ::read(impl_->output.get(), buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EAGAIN) {
      return std::unexpected(base::posix::ErrnoError("read from", impl_->program, error));
    }
    // Killed: what is left was read; the output ends here even when something the child left
    // running still holds it open.
    if (!PollOrLatch(impl_->output.get(), POLLIN, impl_->killed)) {
      const ssize_t last = ::read(impl_->output.get(), buffer.data(), buffer.size());
      return last > 0 ? static_cast<std::size_t>(last) : 0;
    }
  }
}

void Child::Signal(int signal) { impl_->SignalGroup(signal); }

void Child::Kill() {
  impl_->SignalGroup(SIGKILL);
  impl_->killed.Raise();
  impl_->input_closed.Raise();
}

void Child::Stop(int signal, std::chrono::milliseconds grace) {
  Signal(signal);
  pollfd ended = {impl_->pidfd.get(), POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    const int ready = ::poll(&ended, 1, static_cast<int>(left.count()));
    if (ready > 0 || (ready < 0 && errno != EINTR)) break;
  }
  // The group too, for what the child left running.
  Kill();
  Wait();
}

int Child::Wait() {
  pollfd ended = {impl_->pidfd.get(), POLLIN, 0};
  while (::poll(&ended, 1, -1) < 0 && errno == EINTR) {
  }
  int status = 0;
  {
    std::lock_guard lock(impl_->state_mutex);
    if (!impl_->reaped) {
      impl_->status = StatusOf(Reap(impl_->pid));
      impl_->reaped = true;
    }
    status = impl_->status;
  }
  impl_->AwaitStderr();
  return status;
}

std::optional<int> Child::TryWait() {
  std::lock_guard lock(impl_->state_mutex);
  if (!impl_->reaped) {
    int wait_status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(impl_->pid, &wait_status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (ended != impl_->pid) return std::nullopt;
    impl_->status = StatusOf(wait_status);
    impl_->reaped = true;
  }
  return impl_->status;
}

std::string Child::StderrTail() const {
  bool ended = false;
  {
    std::lock_guard lock(impl_->state_mutex);
    ended = impl_->reaped;
  }
  if (ended) impl_->AwaitStderr();
  std::lock_guard lock(impl_->stderr_mutex);
  std::string_view tail = impl_->stderr_tail;
  if (tail.size() > impl_->stderr_keep) tail.remove_prefix(tail.size() - impl_->stderr_keep);
  return std::string(base::TrimAsciiSpace(tail));
}

std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names,
                                            const std::vector<std::string>& prefixes,
                                            const std::vector<std::string>& keep) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const std::string_view name = text.substr(0, text.find('='));
    const auto is = [&](const std::string& other) { return name == other; };
    const bool kept = std::any_of(keep.begin(), keep.end(), is);
    const bool removed =
        std::any_of(names.begin(), names.end(), is) ||
        std::any_of(prefixes.begin(), prefixes.end(),
                    [&](const std::string& prefix) { return name.starts_with(prefix); });
    if (kept || !removed) env.emplace_back(text);
  }
  return env;
}

}  // namespace platform::process

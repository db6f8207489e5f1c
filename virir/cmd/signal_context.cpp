#include "virir/cmd/signal_context.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "base/posix/unique_fd.h"

namespace cmd {

namespace {

// The write end of the pipe the handler reports a signal on; -1 before any context exists.
std::atomic<int> signal_pipe_write{-1};

extern "C" void OnSignal(int number) {
  const int fd = signal_pipe_write.load();
  if (fd >= 0) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
}

}  // namespace

struct SignalContext::Watcher {
  base::posix::UniqueFd read_fd;
  base::posix::UniqueFd write_fd;
  std::thread thread;
};

SignalContext::SignalContext() : cancellable_(base::Context().WithCancel()) {
  watcher_ = std::make_unique<Watcher>();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    watcher_->read_fd.Reset(fds[0]);
    watcher_->write_fd.Reset(fds[1]);
    // The reader blocks; only the handler's end must never block.
    ::fcntl(fds[0], F_SETFL, 0);
    signal_pipe_write.store(fds[1]);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
  }
}

void SignalContext::Watch() {
  if (!watcher_->read_fd.valid() || watcher_->thread.joinable()) return;
  watcher_->thread = std::thread(
      [fd = watcher_->read_fd.get(), cancel = cancellable_.cancel, route = route_interrupt_] {
        char byte = 0;
        while (true) {
          const ssize_t n = ::read(fd, &byte, 1);
          if (n == 1 && byte != 0) {
            if (byte != SIGINT || !route || !route()) cancel();
            continue;
          }
          if (n < 0 && errno == EINTR) continue;
          return;  // the pipe closed: the context is going away
        }
      });
}

SignalContext::~SignalContext() {
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  signal_pipe_write.store(-1);
  if (watcher_->write_fd.valid()) {
    const char stop = 0;
    [[maybe_unused]] const ssize_t n = ::write(watcher_->write_fd.get(), &stop, 1);
  }
  if (watcher_->thread.joinable()) watcher_->thread.join();
}

}  // namespace cmd

#include "app/shell/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

#include <QSocketNotifier>

#include "base/posix/errno_error.h"

namespace shell {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};

// The write end the handler uses; -1 while no instance is installed.
std::atomic<int> g_write_fd{-1};

extern "C" void OnQuitSignal(int signal_number) {
  const int saved_errno = errno;
  const int fd = g_write_fd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const auto byte = static_cast<unsigned char>(signal_number);
    // A full pipe already holds a pending signal; losing this one changes nothing.
    [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
  }
  errno = saved_errno;
}

void RestoreDefaults() {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kSignals) sigaction(signal_number, &action, nullptr);
}

}  // namespace

base::Result<std::unique_ptr<QuitSignals>> QuitSignals::Install(
    std::function<void(int)> on_signal) {
  if (g_write_fd.load() >= 0) return base::Fail("the quit signals are already watched");
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    return std::unexpected(base::Error("create the signal pipe: " + base::posix::ErrnoText(errno)));
  }
  std::unique_ptr<QuitSignals> watcher(new QuitSignals(
      base::posix::UniqueFd(fds[0]), base::posix::UniqueFd(fds[1]), std::move(on_signal)));
  g_write_fd.store(watcher->write_end_.get());

  struct sigaction action = {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal_number : kSignals) {
    if (sigaction(signal_number, &action, nullptr) != 0) {
      // Returning destroys the watcher, whose destructor puts the defaults back.
      return std::unexpected(base::Error("install the handler of signal " +
                                         std::to_string(signal_number) + ": " +
                                         base::posix::ErrnoText(errno)));
    }
  }
  return watcher;
}

QuitSignals::QuitSignals(base::posix::UniqueFd read_end, base::posix::UniqueFd write_end,
                         std::function<void(int)> on_signal)
    : read_end_(std::move(read_end)),
      write_end_(std::move(write_end)),
      on_signal_(std::move(on_signal)),
      notifier_(std::make_unique<QSocketNotifier>(read_end_.get(), QSocketNotifier::Read)) {
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { Drain(); });
}

QuitSignals::~QuitSignals() {
  RestoreDefaults();
  g_write_fd.store(-1);
  notifier_.reset();
}

void QuitSignals::Drain() {
  unsigned char bytes[16];
  for (;;) {
    const ssize_t got = read(read_end_.get(), bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    for (ssize_t i = 0; i < got; ++i) on_signal_(bytes[i]);
  }
}

}  // namespace shell

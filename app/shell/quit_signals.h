#pragma once

#include <functional>
#include <memory>

#include "base/error.h"
#include "base/posix/unique_fd.h"

class QSocketNotifier;

namespace shell {

// Turns SIGTERM and SIGINT into a call on the main thread: the handler only writes the signal's
// number to a non-blocking pipe (async-signal-safe), and the Qt event loop, watching the pipe's
// read end, calls `on_signal` with it. One instance at a time; destroying it puts the default
// dispositions back, so a signal that arrives after the loop has ended stops the process the
// ordinary way.
class QuitSignals {
 public:
  // Installs the handlers. Fails when the pipe or a handler cannot be set up.
  static base::Result<std::unique_ptr<QuitSignals>> Install(std::function<void(int)> on_signal);
  ~QuitSignals();

  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  QuitSignals(base::posix::UniqueFd read_end, base::posix::UniqueFd write_end,
              std::function<void(int)> on_signal);
  void Drain();

  base::posix::UniqueFd read_end_;
  base::posix::UniqueFd write_end_;
  std::function<void(int)> on_signal_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace shell

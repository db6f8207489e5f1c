#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "base/error.h"

namespace handlers {

// What a late caller of a leave sequence gets when the exit seam returned (only in tests).
inline constexpr base::ErrorKind kSessionEnded{"session ended"};

// Ends this process: flushes standard output and error, removes the files registered for
// removal at exit, then ends without running static destructors, which would race the threads
// still running.
[[noreturn]] void ExitProcess(int status);

// The one way a session leaves and ends its process, entered by whichever task gets there
// first: the connection task (a terminate request) or the main task (the final step, a reported
// error, the cost cap). The first caller runs its sequence and then the exit; every other
// caller waits for that exit. When the exit returns (a test seam), Run returns kSessionEnded to
// every caller so that tests can unwind.
class SessionExit {
 public:
  using ExitFunction = std::function<void(int status)>;

  // `exit` ends the process; ExitProcess when empty.
  explicit SessionExit(ExitFunction exit = {});
  SessionExit(const SessionExit&) = delete;
  SessionExit& operator=(const SessionExit&) = delete;

  // Runs `sequence` and then the exit with `status` if no caller came first; otherwise waits
  // for the first caller's exit.
  base::Error Run(const std::function<void()>& sequence, int status);

  // Whether a caller has entered.
  bool Started() const { return started_.load(); }

 private:
  ExitFunction exit_;
  std::atomic<bool> started_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  bool exited_ = false;
};

}  // namespace handlers

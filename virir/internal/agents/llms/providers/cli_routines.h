#pragma once

// The small routines the coding-CLI clients run beside a turn: the reader of a CLI process's
// output, the writer of one input line, the closer of a turn that did not finish, the drain of a
// temporary server's events and the waiter of one prompt's answer. They talk to the turn only
// through queues and signals.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "base/context.h"
#include "base/error.h"
#include "base/task_group.h"
#include "platform/process/child.h"
#include "virir/internal/entities/queue.h"
#include "virir/internal/entities/tool_run.h"

namespace providers {

// The longest line of a CLI's output, its line feed not counted; a longer one ends the process.
inline constexpr std::size_t kCLIMaxLine = 16 << 20;
// How much of a CLI's output is read at once (the line buffer's first size).
inline constexpr std::size_t kCLIReadBuffer = 64 << 10;
// How many output lines wait for the turn before the reader waits in turn.
inline constexpr std::size_t kCLIFrames = 16;

// The channels of one CLI process: its output lines (at most kCLIFrames waiting) and a signal
// that fires once the process is gone and `frames` is closed.
struct CLIProcessChannels {
  std::shared_ptr<entities::Queue<std::string>> frames =
      std::make_shared<entities::Queue<std::string>>(kCLIFrames);
  entities::Signal done;
};

// The output reader of a CLI process, run as a task of its own for as long as the process's
// output lasts. Reads the output line by line (a final CR is dropped, a last line without line
// feed counts) and puts a copy of each line into `frames`, waiting while it is full. When
// `process_ctx` is cancelled (while a line waits for room or while the reader waits for output)
// the process is killed. A line over kCLIMaxLine or a read error kills it too. In every case
// the reader then waits for the process to exit, closes `frames` and fires `done`.
void ReadCLIOutput(const base::Context& process_ctx,
                   std::shared_ptr<platform::process::Child> process,
                   std::shared_ptr<entities::Queue<std::string>> frames, entities::Signal done);

// The one-slot queue the input writer reports on.
using CLIWriteReport = entities::Queue<base::Result<void>>;

// The input writer: writes `json` followed by a line feed to the process's standard input in
// one write and puts the write's result on `report` (room for one, so it never waits there).
void WriteCLIInput(platform::process::Child& process, std::string_view json,
                   CLIWriteReport& report);

// Sends one input line: runs WriteCLIInput as a task of its own and waits for its report or the
// end of `turn_ctx`. When the turn's context ends first, calls `close_process` (which must end
// the process, releasing a write stuck on a full pipe; empty: the process is killed), takes the
// report and returns the context's error. Otherwise returns the write's result.
base::Result<void> SendCLIInput(const base::Context& turn_ctx,
                                std::shared_ptr<platform::process::Child> process, std::string json,
                                const std::function<void()>& close_process);

// Closes a turn's CLI session on every way out of the turn unless the turn marked itself
// completed, so that the next turn starts a fresh session instead of a half-finished one.
//
//   FailedTurnCloser closer([&] { CloseProcess(); });
//   ... take the result in full ...
//   closer.Complete();
class FailedTurnCloser {
 public:
  explicit FailedTurnCloser(std::function<void()> close) : close_(std::move(close)) {}
  ~FailedTurnCloser() {
    if (!completed_ && close_) close_();
  }
  FailedTurnCloser(const FailedTurnCloser&) = delete;
  FailedTurnCloser& operator=(const FailedTurnCloser&) = delete;

  void Complete() { completed_ = true; }
  bool completed() const { return completed_; }

 private:
  std::function<void()> close_;
  bool completed_ = false;
};

// The event drain: takes every message off `queue` and drops it until the queue is closed, so
// that whoever fills it never stalls.
template <typename Queue>
void DrainEvents(Queue& queue) {
  while (queue.Pop()) {
  }
}

// The prompt waiter: waits for a pending answer with `wait` (which returns base::Result<T> and
// is bounded by the turn's context), puts what it returned on `report` (room for one, so it
// never waits there), then ends.
template <typename T, typename Wait>
void WaitForPrompt(Wait&& wait, entities::Queue<base::Result<T>>& report) {
  [[maybe_unused]] const bool reported = report.TryPush(std::forward<Wait>(wait)());
}

}  // namespace providers

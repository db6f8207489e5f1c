#include "virir/internal/agents/handlers/terminal_line_editor.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>

#include "base/posix/errno_error.h"
#include "base/posix/io.h"
#include "base/posix/unique_fd.h"
#include "base/task_group.h"

namespace handlers {

base::Result<std::unique_ptr<TerminalLineEditor>> TerminalLineEditor::Open(int fd,
                                                                           std::string prompt) {
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return base::Fail("open line editor: " + base::posix::ErrnoText(errno));
  return std::unique_ptr<TerminalLineEditor>(new TerminalLineEditor(copy, std::move(prompt)));
}

base::Result<std::string> TerminalLineEditor::ReadLine(const base::Context& ctx) {
  std::lock_guard read_lock(mutex_);
  if (auto err = ctx.Err()) return std::unexpected(*err);
  if (!prompt_.empty()) {
    std::fwrite(prompt_.data(), 1, prompt_.size(), stdout);
    std::fflush(stdout);
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    return base::Fail("read input: " + base::posix::ErrnoText(errno));
  }
  base::posix::UniqueFd stop_read(pipe_fds[0]);
  base::posix::UniqueFd stop_write(pipe_fds[1]);

  // Wakes the read when the context ends (cancelled or past its deadline).
  std::mutex mutex;
  std::condition_variable cv;
  bool finished = false;
  config::LineReader::Line line;
  {
    base::TaskGroup watcher(ctx);
    watcher.Start([&](const base::Context& task_ctx) {
      std::unique_lock lock(mutex);
      if (!task_ctx.Wait(cv, lock, [&] { return finished; })) {
        base::posix::WriteAll(stop_write.get(), "x");
      }
    });
    line = reader_.Next(kMaxLineBytes, stop_read.get());
    {
      std::lock_guard lock(mutex);
      finished = true;
    }
    cv.notify_all();
  }
  using Outcome = config::LineReader::Outcome;
  switch (line.outcome) {
    case Outcome::kLine:
      return std::move(line.text);
    case Outcome::kTooLong:
      return base::Fail("input line longer than " + std::to_string(kMaxLineBytes) + " bytes");
    case Outcome::kEnd:
      return base::Fail("end of input");
    case Outcome::kFailed:
      return base::Fail("read input: " + base::posix::ErrnoText(line.error));
    case Outcome::kStopped:
      break;
  }
  return std::unexpected(ctx.Err().value_or(base::Error(base::kCanceled, "context canceled")));
}

}  // namespace handlers

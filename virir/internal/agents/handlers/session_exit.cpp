#include "virir/internal/agents/handlers/session_exit.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "base/posix/removed_at_exit.h"

namespace handlers {

void ExitProcess(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  base::posix::RemoveFilesAtExit();
  std::_Exit(status);
}

SessionExit::SessionExit(ExitFunction exit) : exit_(std::move(exit)) {
  if (!exit_) exit_ = [](int status) { ExitProcess(status); };
}

base::Error SessionExit::Run(const std::function<void()>& sequence, int status) {
  if (!started_.exchange(true)) {
    if (sequence) sequence();
    exit_(status);
    {
      std::lock_guard lock(mutex_);
      exited_ = true;
    }
    cv_.notify_all();
  } else {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return exited_; });
  }
  return base::Error(kSessionEnded, "session ended");
}

}  // namespace handlers

#include "virir/internal/agents/handlers/line_editor.h"

#include <condition_variable>
#include <mutex>

namespace handlers {

base::Result<std::string> NullLineEditor::ReadLine(const base::Context& ctx) {
  std::mutex mutex;
  std::condition_variable cv;
  std::unique_lock lock(mutex);
  ctx.Wait(cv, lock, [] { return false; });
  return std::unexpected(ctx.Err().value_or(base::Error(base::kCanceled, "context canceled")));
}

}  // namespace handlers

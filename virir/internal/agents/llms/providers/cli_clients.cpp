#include "virir/internal/agents/llms/providers/cli_clients.h"

namespace providers {

CLIProvider::CLIProvider(std::string path) : path_(std::move(path)) {
  base::Context::Cancellable life = base::Context().WithCancel();
  life_ = std::move(life.context);
  stop_ = std::move(life.cancel);
}

CLIProvider::~CLIProvider() { stop_(); }

base::Result<std::unique_lock<std::mutex>> CLIProvider::Lock() {
  std::unique_lock lock(mu_);
  if (std::optional<base::Error> ended = life_.Err()) return std::unexpected(*ended);
  return lock;
}

CLIProvider::Request CLIProvider::NewRequest(const base::Context& ctx) const {
  base::Context::Cancellable linked = ctx.WithTimeout(kCLITurnLimit).WithCancel();
  Request request;
  request.ctx_ = std::move(linked.context);
  request.link_ = life_.OnCancel(linked.cancel);
  // A lifetime that ended before the link was made cancels the request at once.
  if (life_.Done()) linked.cancel();
  return request;
}

void CLIProvider::Close() {
  stop_();
  std::lock_guard lock(mu_);
  closeSession();
}

}  // namespace providers

#include "virir/internal/agents/llms/providers/cli_clients.h"

#include "virir/internal/agents/llms/providers/unbuilt.h"

namespace providers {

CLIProvider::CLIProvider(std::string_view name, std::string path)
    : name_(name), path_(std::move(path)) {
  base::Context::Cancellable life = base::Context().WithCancel();
  life_ = std::move(life.context);
  stop_ = std::move(life.cancel);
}

CLIProvider::~CLIProvider() { Close(); }

base::Result<void> CLIProvider::Prepare(const base::Context&, entities::LLMConversation&,
                                        zeru::DocumentsService*, std::string_view) {
  std::lock_guard lock(mu_);
  if (std::optional<base::Error> ended = life_.Err()) return std::unexpected(*ended);
  return {};
}

base::Result<void> CLIProvider::Handle(const base::Context&,
                                       const std::vector<entities::ChatMessage>&,
                                       entities::LLMConversation&, zeru::DocumentsService*,
                                       const DeltaCallback&, media::Resolver*, std::string_view) {
  std::lock_guard lock(mu_);
  if (std::optional<base::Error> ended = life_.Err()) return std::unexpected(*ended);
  return std::unexpected(NoClientYet(name_));
}

void CLIProvider::Close() {
  stop_();
  std::lock_guard lock(mu_);
  // No CLI session runs in this build.
}

}  // namespace providers

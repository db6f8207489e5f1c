#include "virir/internal/agents/llms/providers/claude_cli.h"

#include "virir/internal/agents/llms/providers/unbuilt.h"

namespace providers {

ClaudeCLIProvider::ClaudeCLIProvider(std::string path) : CLIProvider(std::move(path)) {}

ClaudeCLIProvider::~ClaudeCLIProvider() { Close(); }

base::Result<void> ClaudeCLIProvider::Prepare(const base::Context&, entities::LLMConversation&,
                                              zeru::DocumentsService*, std::string_view) {
  base::Result<std::unique_lock<std::mutex>> lock = Lock();
  if (!lock) return std::unexpected(lock.error());
  return {};
}

base::Result<void> ClaudeCLIProvider::Handle(const base::Context&,
                                             const std::vector<entities::ChatMessage>&,
                                             entities::LLMConversation&, zeru::DocumentsService*,
                                             const DeltaCallback&, media::Resolver*,
                                             std::string_view) {
  base::Result<std::unique_lock<std::mutex>> lock = Lock();
  if (!lock) return std::unexpected(lock.error());
  return std::unexpected(NoClientYet("Claude Code"));
}

void ClaudeCLIProvider::closeSession() { session_.Clear(); }

}  // namespace providers

#include "virir/internal/agents/llms/providers/antigravity_cli.h"

#include "virir/internal/agents/llms/providers/unbuilt.h"

namespace providers {

AntigravityCLIProvider::AntigravityCLIProvider(std::string path) : CLIProvider(std::move(path)) {}

AntigravityCLIProvider::~AntigravityCLIProvider() { Close(); }

base::Result<void> AntigravityCLIProvider::Prepare(const base::Context&, entities::LLMConversation&,
                                                   zeru::DocumentsService*, std::string_view) {
  base::Result<std::unique_lock<std::mutex>> lock = Lock();
  if (!lock) return std::unexpected(lock.error());
  return {};
}

base::Result<void> AntigravityCLIProvider::Handle(const base::Context&,
                                                  const std::vector<entities::ChatMessage>&,
                                                  entities::LLMConversation&,
                                                  zeru::DocumentsService*, const DeltaCallback&,
                                                  media::Resolver*, std::string_view) {
  base::Result<std::unique_lock<std::mutex>> lock = Lock();
  if (!lock) return std::unexpected(lock.error());
  return std::unexpected(NoClientYet("Antigravity"));
}

void AntigravityCLIProvider::closeSession() { session_.Clear(); }

}  // namespace providers

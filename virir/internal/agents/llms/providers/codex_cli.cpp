#include "virir/internal/agents/llms/providers/codex_cli.h"

#include "virir/internal/agents/llms/providers/unbuilt.h"

namespace providers {

CodexCLIProvider::CodexCLIProvider(std::string path) : CLIProvider(std::move(path)) {}

CodexCLIProvider::~CodexCLIProvider() { Close(); }

base::Result<void> CodexCLIProvider::Prepare(const base::Context&, entities::LLMConversation&,
                                             zeru::DocumentsService*, std::string_view) {
  base::Result<std::unique_lock<std::mutex>> lock = Lock();
  if (!lock) return std::unexpected(lock.error());
  return {};
}

base::Result<void> CodexCLIProvider::Handle(const base::Context&,
                                            const std::vector<entities::ChatMessage>&,
                                            entities::LLMConversation&, zeru::DocumentsService*,
                                            const DeltaCallback&, media::Resolver*,
                                            std::string_view) {
  base::Result<std::unique_lock<std::mutex>> lock = Lock();
  if (!lock) return std::unexpected(lock.error());
  return std::unexpected(NoClientYet("Codex"));
}

void CodexCLIProvider::closeSession() { session_.Clear(); }

}  // namespace providers

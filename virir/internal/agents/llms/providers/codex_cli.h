#pragma once

// Codex as a model back-end.
//
// This build starts no Codex session yet: Prepare does nothing (while the provider is open) and
// every request fails with "Codex: this build has no client for this provider yet" (kind
// kNoClientYet), the conversation unchanged.

#include <string>
#include <string_view>
#include <vector>

#include "virir/internal/agents/llms/providers/cli_clients.h"

namespace providers {

class CodexCLIProvider final : public CLIProvider {
 public:
  explicit CodexCLIProvider(std::string path);
  ~CodexCLIProvider() override;

  base::Result<void> Prepare(const base::Context& ctx, entities::LLMConversation& conversation,
                             zeru::DocumentsService* documents,
                             std::string_view working_directory) override;
  base::Result<void> Handle(const base::Context& ctx,
                            const std::vector<entities::ChatMessage>& messages,
                            entities::LLMConversation& conversation,
                            zeru::DocumentsService* documents, const DeltaCallback& on_delta,
                            media::Resolver* resolver, std::string_view working_directory) override;

 private:
  void closeSession() override;
};

}  // namespace providers

#pragma once

// Antigravity as a model back-end: the Antigravity CLI the user signed in with a Google account,
// spoken to over the agent client protocol. One protocol session stays open from turn to turn
// while it fits (the shared rules of cli_session.h); each request sends one prompt and folds the
// session's updates into the answer, the thinking text and web-search activity. The CLI's own
// tools are turned off by instruction and every request it makes is declined. When the
// account's plan lacks the requested model but offers the fallback model, the session runs the
// fallback and the next turn says so in the thinking stream.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "virir/internal/agents/llms/providers/antigravity_launch.h"
#include "virir/internal/agents/llms/providers/cli_clients.h"

namespace acp {
class Client;
}

namespace providers {

class AntigravityCLIProvider final : public CLIProvider {
 public:
  explicit AntigravityCLIProvider(std::string path);
  ~AntigravityCLIProvider() override;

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
  // Keeps the live session when it still runs, else starts one. Under the lock.
  base::Result<void> ensureSession(const base::Context& ctx, const AntigravityLaunch& launch);
  base::Result<void> start(const base::Context& ctx, const AntigravityLaunch& launch);

  std::unique_ptr<acp::Client> client_;  // under the lock; none without a session
  std::string session_id_;               // under the lock
  // The notice of a model substitution made when the session started; sent with the next turn.
  std::string substitution_;  // under the lock
};

}  // namespace providers

#pragma once

// Codex as a model back-end: the Codex CLI the user signed in with a ChatGPT account, driven
// through its app server. One app server with one thread serves turn after turn while the
// launch settings and the conversation's history still fit (CLISessionState); each request is
// one turn whose notifications become the answer, the reasoning, web-search activity and the
// token usage. When the account's plan cannot run the requested model, the provider switches to
// the account's default model for the rest of its life.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "virir/internal/agents/llms/providers/cli_clients.h"
#include "virir/internal/entities/model.h"

namespace codexappserver {
class Client;
}

namespace providers {

// The launch settings of a Codex session.
struct CodexLaunch {
  const entities::Model* model = nullptr;  // the catalogue model (prices); may be null
  std::string model_name;                  // its raw name
  std::string system_prompt;
  bool replace_system_prompt = false;
  std::string directory;
  std::string effort;  // trimmed, lower case
  bool web_search = false;
};

// The launch settings of `conversation` (system prompt: "resolve system prompt: %w").
base::Result<CodexLaunch> resolveCodexLaunch(const base::Context& ctx,
                                             const entities::LLMConversation& conversation,
                                             zeru::DocumentsService* documents,
                                             std::string_view working_directory);

// Whether `error` says the signed-in ChatGPT plan cannot run the model.
bool unsupportedCodexModel(const base::Error* error);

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
  // Closes a session that no longer fits `key` (or whose server ended) and starts one when none
  // runs.
  base::Result<void> ensureSession(const base::Context& ctx, const CodexLaunch& launch,
                                   const std::string& key, bool fits);
  base::Result<void> start(const base::Context& ctx, const CodexLaunch& launch,
                           const std::string& key);
  base::Result<void> turn(const base::Context& ctx,
                          const std::vector<entities::ChatMessage>& messages,
                          entities::LLMConversation& conversation, const CodexLaunch& launch,
                          const DeltaCallback& on_delta, media::Resolver* resolver);
  // Sends the turn's input and reads its notifications until it ends.
  base::Result<void> runTurn(const base::Context& ctx, const std::string& input,
                             entities::LLMConversation& conversation, const CodexLaunch& launch,
                             const DeltaCallback& on_delta, std::string& answer);
  // The model the signed-in account uses by default, from a second, short-lived app server;
  // empty when it names none.
  base::Result<std::string> defaultModel(const base::Context& ctx, const std::string& directory);
  void closeSession() override;

  std::unique_ptr<codexappserver::Client> client_;               // under the lock
  std::string thread_id_;                                        // under the lock
  std::map<std::string, std::string, std::less<>> substitutes_;  // under the lock
};

}  // namespace providers

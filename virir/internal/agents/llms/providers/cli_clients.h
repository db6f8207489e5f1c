#pragma once

// The coding CLIs used as model back-ends (Claude Code, Codex, Antigravity). Each client holds
// the CLI's path and a lifetime of its own, a cancellable context made from a background
// context, so that a cancelled request never ends a warm CLI session; Close cancels the
// lifetime, after which every Prepare and Handle fails with the lifetime's error ("context
// canceled"). The client's lock is held for the whole of Prepare, Handle and Close.
//
// This build starts no CLI yet: Prepare does nothing (while the client is open) and every
// request fails with "<CLI>: this build has no client for this provider yet" (kind
// kNoClientYet), the conversation unchanged.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"
#include "virir/internal/entities/conversation.h"

namespace media {
class Resolver;
}
namespace zeru {
class DocumentsService;
}

namespace providers {

class CLIProvider {
 public:
  CLIProvider(std::string_view name, std::string path);
  ~CLIProvider();
  CLIProvider(const CLIProvider&) = delete;
  CLIProvider& operator=(const CLIProvider&) = delete;

  // Starts the CLI session the conversation needs (or keeps the one that fits).
  base::Result<void> Prepare(const base::Context& ctx, entities::LLMConversation& conversation,
                             zeru::DocumentsService* documents, std::string_view working_directory);
  // One turn: the prompt after `messages`, streamed through `on_delta`.
  base::Result<void> Handle(const base::Context& ctx,
                            const std::vector<entities::ChatMessage>& messages,
                            entities::LLMConversation& conversation,
                            zeru::DocumentsService* documents, const DeltaCallback& on_delta,
                            media::Resolver* resolver, std::string_view working_directory);
  // Ends the lifetime, then stops the CLI session; safe to call more than once.
  void Close();

  const std::string& path() const { return path_; }
  // Whether Close has been called.
  bool Closed() const { return life_.Done(); }

 private:
  const std::string name_;
  const std::string path_;
  base::Context life_;
  std::function<void()> stop_;
  std::mutex mu_;
};

class ClaudeCLIProvider final : public CLIProvider {
 public:
  explicit ClaudeCLIProvider(std::string path) : CLIProvider("Claude Code", std::move(path)) {}
};

class CodexCLIProvider final : public CLIProvider {
 public:
  explicit CodexCLIProvider(std::string path) : CLIProvider("Codex", std::move(path)) {}
};

class AntigravityCLIProvider final : public CLIProvider {
 public:
  explicit AntigravityCLIProvider(std::string path) : CLIProvider("Antigravity", std::move(path)) {}
};

}  // namespace providers

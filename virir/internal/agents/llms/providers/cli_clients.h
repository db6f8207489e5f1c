#pragma once

// The coding CLIs used as model back-ends (Claude Code, Codex, Antigravity) share this base:
// the CLI's path, a lifetime of the provider's own (a cancellable context made from a
// background context, so that a cancelled request never ends a warm CLI session), the lock held
// for the whole of Prepare, Handle and Close, and what the live session has seen
// (`CLISessionState`). Close cancels the lifetime first, without the lock, so a waiting turn
// ends through its request context, then closes the live session under the lock; afterwards
// every Prepare and Handle fails with the lifetime's error ("context canceled").
//
// Each CLI's provider implements Prepare, Handle and closeSession, and calls Close from its own
// destructor (the base's destructor can no longer reach the live session).

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/cli_session.h"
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
  virtual ~CLIProvider();
  CLIProvider(const CLIProvider&) = delete;
  CLIProvider& operator=(const CLIProvider&) = delete;

  // Starts the CLI session the conversation needs (or keeps the one that fits); does not look at
  // the history.
  virtual base::Result<void> Prepare(const base::Context& ctx,
                                     entities::LLMConversation& conversation,
                                     zeru::DocumentsService* documents,
                                     std::string_view working_directory) = 0;
  // One turn: the prompt after `messages`, streamed through `on_delta`.
  virtual base::Result<void> Handle(const base::Context& ctx,
                                    const std::vector<entities::ChatMessage>& messages,
                                    entities::LLMConversation& conversation,
                                    zeru::DocumentsService* documents,
                                    const DeltaCallback& on_delta, media::Resolver* resolver,
                                    std::string_view working_directory) = 0;
  // Ends the lifetime, then closes the live session; safe to call more than once and from
  // several threads.
  void Close();

  const std::string& path() const { return path_; }
  // Whether Close has been called.
  bool Closed() const { return life_.Done(); }

 protected:
  explicit CLIProvider(std::string path);

  // The context of one request: the caller's, limited to kCLITurnLimit and also cancelled when
  // the lifetime ends (for as long as the object lives).
  class Request {
   public:
    const base::Context& ctx() const { return ctx_; }

   private:
    friend class CLIProvider;
    base::Context ctx_;
    base::Context::Registration link_;
  };

  // Takes the lock; fails with the lifetime's error once closed.
  base::Result<std::unique_lock<std::mutex>> Lock();
  Request NewRequest(const base::Context& ctx) const;
  const base::Context& life() const { return life_; }

  // Stops the live session, if any, and clears `session_` (but not its key). Called with the
  // lock held.
  virtual void closeSession() = 0;

  CLISessionState session_;  // under mu_

 private:
  const std::string path_;
  base::Context life_;
  std::function<void()> stop_;
  std::mutex mu_;
};

}  // namespace providers

#pragma once

// Claude Code as a model back-end: the CLI the user installed and signed in with a Claude
// subscription, run in print mode with stream-JSON on standard input and output. One child
// process serves turn after turn while the conversation continues the one it has seen (see
// cli_session.h); each turn writes one user line with a new uuid and reads the CLI's lines until
// the result that answers that uuid, relaying text, thinking and web-tool activity as deltas.
//
// Tasks: per process one output reader (cli_routines.h) feeding `frames`; per turn one input
// writer. The process runs under a context of its own, cancelled only when the session closes,
// so it outlives the request that started it. Every Prepare, Handle and Close holds the base's
// lock for its whole length.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/task_group.h"
#include "platform/process/child.h"
#include "virir/internal/agents/llms/providers/claude_cli_launch.h"
#include "virir/internal/agents/llms/providers/cli_clients.h"
#include "virir/internal/agents/llms/providers/cli_routines.h"

namespace providers {

// The time both checks before a start (version, sign-in) may take together.
inline constexpr std::chrono::seconds kClaudeCLICheckLimit{15};
// The longest user line sent to the CLI, in bytes.
inline constexpr std::size_t kClaudeCLIMaxInput = 12 << 20;

class ClaudeCLIProvider final : public CLIProvider {
 public:
  explicit ClaudeCLIProvider(std::string path);
  ~ClaudeCLIProvider() override;

  base::Result<void> Prepare(const base::Context& ctx, entities::LLMConversation& conversation,
                             zeru::DocumentsService* documents,
                             std::string_view working_directory) override;
  base::Result<void> Handle(const base::Context& ctx,
                            const std::vector<entities::ChatMessage>& messages,
                            entities::LLMConversation& conversation,
                            zeru::DocumentsService* documents, const DeltaCallback& on_delta,
                            media::Resolver* resolver, std::string_view working_directory) override;

  // The process id of the running CLI; 0 when there is none.
  pid_t ProcessID();

 private:
  struct Process {
    std::shared_ptr<platform::process::Child> child;
    CLIProcessChannels channels;
    std::function<void()> cancel;
    double session_cost_usd = 0;  // the CLI's cumulative cost at its last result
    base::TaskGroup reader;       // declared last: joined first
  };

  void closeSession() override;
  // Closes a session whose process has ended, then starts one for `launch` when none runs.
  base::Result<void> ensureSession(const base::Context& ctx, const ClaudeCLILaunch& launch);
  base::Result<void> start(const base::Context& ctx, const ClaudeCLILaunch& launch);
  // Checks the CLI's version and sign-in under `ctx`.
  base::Result<void> check(const base::Context& ctx, const ClaudeCLILaunch& launch) const;

  std::unique_ptr<Process> process_;  // under the lock
};

}  // namespace providers

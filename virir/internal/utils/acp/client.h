#pragma once

// An agent of the agent client protocol (the Antigravity CLI's "acp" command) as a child
// process speaking JSON-RPC 2.0 over its standard input and output: the version check, the
// handshake, numbered requests matched with their responses, and every other message of the
// agent (its notifications and requests) handed to the owner in arrival order on `Events`.
//
// This is the part of the client that the model back-end uses: sessions are opened, configured
// and prompted; the agent's requests are the owner's to answer (`write`).
//
// The child process, its tasks and the matching of answers are a jsonrpc::LineClient's.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "platform/process/child.h"
#include "virir/internal/entities/queue.h"
#include "virir/internal/utils/acp/message.h"
#include "virir/internal/utils/acp/session.h"
#include "virir/internal/utils/jsonrpc/line_client.h"

namespace acp {

// The oldest Antigravity CLI the client speaks with.
inline constexpr std::string_view kMinimumVersion = "1.5.1";
// The protocol version the client speaks.
inline constexpr int kProtocolVersion = 1;
// The version check's time limit.
inline constexpr std::chrono::seconds kVersionTimeLimit{15};
// The handshake's time limit.
inline constexpr std::chrono::seconds kInitializeTimeLimit{60};
// How long Close waits after SIGTERM before it kills the agent's group.
inline constexpr std::chrono::seconds kStopGrace{2};
// The longest line the agent may write.
inline constexpr std::size_t kMaxLine = 64 << 20;
// The most of the agent's standard error kept for error texts.
inline constexpr std::size_t kStderrKeep = 8192;
// Messages read but not yet taken from Events, by count and by bytes; one more ends the agent
// ("Antigravity event queue is full").
inline constexpr std::size_t kMaxQueuedMessages = 65536;
inline constexpr std::size_t kMaxQueuedBytes = 256 << 20;

// Negative when version `a` is older than `b`, 0 when equal, positive when newer; none when
// either is not a version (two or three dot-separated decimal numbers, maybe after a "v" and
// before a "-" or "+" suffix).
std::optional<int> compareVersions(std::string_view a, std::string_view b);

// The environment of the agent: the agent's own, minus its access token and every provider API
// key (names ending "_API_KEY").
std::vector<std::string> environment();

// The version the CLI at `path` reports: the first word of its output that reads as a version.
// "Antigravity executable must be an absolute path", "check Antigravity version: %w",
// "Antigravity did not report a version", "Direri requires Antigravity CLI %s or later; found
// %s".
base::Result<std::string> Version(const base::Context& ctx, const std::string& path);

class Client;

// A request sent and not yet answered. Belongs to the client that sent it and must not outlive
// it; dropping it forgets the request.
class Pending {
 public:
  Pending(Pending&& other) noexcept;
  Pending& operator=(Pending&&) = delete;
  ~Pending();

  // Waits for the answer. "Antigravity did not answer %s: %w" (the context ended),
  // "Antigravity exited during %s: %v", "Antigravity %s failed: %w" (an error answer; its text
  // is the answer's message). `result`, when given, receives the raw result.
  base::Result<void> Wait(const base::Context& ctx, std::string* result = nullptr);

  // After a Wait that got the answer: how many notifications and requests of the agent were
  // read before it (compare with Message::Sequence).
  std::uint64_t EventsBefore() const { return pending_.EventsBefore(); }

 private:
  friend class Client;
  explicit Pending(jsonrpc::Pending pending) : pending_(std::move(pending)) {}

  jsonrpc::Pending pending_;
};

class Client {
 public:
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Every notification and request of the agent, in arrival order; closed once the agent has
  // ended and every message read before was taken (or the client is destroyed). Holds one
  // message: the owner must keep taking them while the agent runs.
  entities::Queue<Message> Events{1};

  // What the agent answered to "initialize".
  const Initialized& initialized() const { return initialized_; }

  // Sends a numbered request; fails when the line cannot be written. `params` is raw JSON
  // ("{}" when empty).
  base::Result<Pending> Send(std::string_view method, std::string_view params);
  // The same, giving up when `ctx` ends before the line is written (an agent that stopped
  // reading): the agent's input is then closed, which ends the agent and this client, and the
  // context's error is returned.
  base::Result<Pending> Send(const base::Context& ctx, std::string_view method,
                             std::string_view params);

  // "session/new" in `cwd` without MCP servers; with `append_system_prompt` non-empty and an
  // agent that declared it appends system prompts, that text under
  // "_meta"."antigravity"."systemPrompt"."append". "Antigravity opened no session" when the
  // answer has no session id.
  base::Result<Session> NewSession(const base::Context& ctx, std::string_view cwd,
                                   std::string_view append_system_prompt);

  // "session/set_config_option": the session's options after the change.
  base::Result<std::vector<ConfigOption>> SetConfigOption(const base::Context& ctx,
                                                          std::string_view session_id,
                                                          std::string_view option_id,
                                                          std::string_view value);

  // Writes one message as a line (answers to the agent's requests, notifications).
  base::Result<void> write(const Message& message);
  // The same, giving up as Send does when `ctx` ends first.
  base::Result<void> write(const base::Context& ctx, const Message& message);

  // Why the agent ended; none while it runs.
  std::optional<base::Error> Err() const;

  // Stops the agent: its input closed, SIGTERM to its group, SIGKILL after kStopGrace. Returns
  // once the agent has been reaped; later calls do nothing.
  void Close();

 private:
  friend base::Result<std::unique_ptr<Client>> Start(const base::Context&, const std::string&,
                                                     const std::string&, bool);
  explicit Client(const base::Context& ctx);

  base::Result<void> call(const base::Context& ctx, std::string_view method,
                          std::string_view params, std::string* result);

  Initialized initialized_;
  jsonrpc::LineClient line_;
};

// Checks the CLI's version, starts "<path> acp" (with "--dangerously-skip-permissions" when
// `skip_permissions`) in `working_dir` (its own process group, the environment above) and
// completes the handshake ("initialize Antigravity ACP server: %w"; "Direri requires
// Antigravity CLI %s or later; its ACP server is %s" when the agent reports an older version).
// The client is closed when `ctx` ends.
base::Result<std::unique_ptr<Client>> Start(const base::Context& ctx, const std::string& path,
                                            const std::string& working_dir, bool skip_permissions);

}  // namespace acp

#pragma once

// The Codex CLI's app server ("codex app-server") as a child process speaking JSON-RPC over
// its standard input and output: the version check, the handshake, numbered requests matched
// with their responses, and every other message of the server handed to the owner in arrival
// order on `Events`.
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
#include "virir/internal/utils/codexappserver/message.h"
#include "virir/internal/utils/jsonrpc/line_client.h"

namespace codexappserver {

// The oldest Codex CLI the client speaks with.
inline constexpr std::string_view kMinimumVersion = "0.160.0";
// The version check's time limit.
inline constexpr std::chrono::seconds kVersionTimeLimit{15};
// The handshake's time limit.
inline constexpr std::chrono::seconds kInitializeTimeLimit{60};
// How long Close waits after SIGTERM before it kills the server's group.
inline constexpr std::chrono::seconds kStopGrace{2};
// The longest line the server may write.
inline constexpr std::size_t kMaxLine = 64 << 20;
// The most of the server's standard error kept for error texts.
inline constexpr std::size_t kStderrKeep = 8192;
// Messages read but not yet taken from Events, by count and by bytes; one more ends the server
// ("Codex event queue is full").
inline constexpr std::size_t kMaxQueuedMessages = 65536;
inline constexpr std::size_t kMaxQueuedBytes = 256 << 20;

// Negative when version `a` is older than `b`, 0 when equal, positive when newer; each text is
// read as major.minor.patch, ignoring a "-" suffix, a missing or unreadable part counting 0.
std::int64_t compareVersions(std::string_view a, std::string_view b);

// The environment of Codex: the agent's, minus every CODEX_ variable except CODEX_HOME, minus
// the agent's access token and every provider API key (names ending "_API_KEY").
std::vector<std::string> environment();

// The version the CLI at `path` reports. "Codex executable must be an absolute path",
// "check Codex version: %w", "Codex did not report a version", "Direri requires Codex CLI %s or
// later; found %s".
base::Result<std::string> Version(const base::Context& ctx, const std::string& path);

// The signed-in account of "account/read".
struct Account {
  std::string Type;
  std::string PlanType;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("type", s.Type);
    v("planType", s.PlanType);
  }
};

struct ReasoningEffortOption {
  std::string ReasoningEffort;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("reasoningEffort", s.ReasoningEffort);
  }
};

struct ServiceTier {
  std::string ID;
  std::string Name;
  std::string Description;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("id", s.ID);
    v("name", s.Name);
    v("description", s.Description);
  }
};

// One entry of "model/list".
struct Model {
  std::string ID;
  std::string Model;
  std::string DisplayName;
  bool Hidden = false;
  bool IsDefault = false;
  std::string DefaultReasoningEffort;
  std::vector<ReasoningEffortOption> SupportedReasoningEfforts;
  std::vector<ServiceTier> ServiceTiers;

  // The reasoning effort of each supported entry, in order.
  std::vector<std::string> Efforts() const;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("id", s.ID);
    v("model", s.Model);
    v("displayName", s.DisplayName);
    v("hidden", s.Hidden);
    v("isDefault", s.IsDefault);
    v("defaultReasoningEffort", s.DefaultReasoningEffort);
    v("supportedReasoningEfforts", s.SupportedReasoningEfforts);
    v("serviceTiers", s.ServiceTiers);
  }
};

class Client {
 public:
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Every notification and server request, in arrival order; closed once the server has ended
  // and every message read before was taken (or the client is destroyed). Holds one message:
  // the owner must keep taking them while the server runs.
  entities::Queue<Message> Events{1};

  // Sends a numbered request and waits for its response. Errors: "Codex did not answer %s: %w"
  // (the context ended), "Codex exited during %s: %v", "Codex %s failed: %w" (an error answer;
  // its text is the answer's message). `params` is raw JSON ("{}" when empty); `result`, when
  // given, receives the raw result.
  base::Result<void> Call(const base::Context& ctx, std::string_view method,
                          std::string_view params, std::string* result = nullptr);

  // Writes one message as a line.
  base::Result<void> write(const Message& message);

  // Why the server ended; none while it runs.
  std::optional<base::Error> Err() const;

  // Stops the server: its input closed, SIGTERM to its group, SIGKILL after kStopGrace. Returns
  // once the server has been reaped; later calls do nothing.
  void Close();

  // "account/read": the account, or "Codex is not signed in; run `codex login`" when the answer
  // has none; call errors unchanged.
  base::Result<Account> ReadAccount(const base::Context& ctx);

  // "model/list" page by page ("cursor" from the previous page's "nextCursor" until there is
  // none), hidden models left out. A cursor the server already gave ends the walk with
  // "Codex model/list repeated cursor %q" instead of asking forever.
  base::Result<std::vector<Model>> Models(const base::Context& ctx);

 private:
  friend base::Result<std::unique_ptr<Client>> Start(const base::Context&, const std::string&,
                                                     const std::string&);
  explicit Client(const base::Context& ctx);

  jsonrpc::LineClient line_;
};

// Checks the CLI's version, starts "<path> app-server" in `working_dir` (its own process group,
// the environment above) and completes the handshake ("initialize Codex app-server: %w"). The
// client is closed when `ctx` ends.
base::Result<std::unique_ptr<Client>> Start(const base::Context& ctx, const std::string& path,
                                            const std::string& working_dir);

}  // namespace codexappserver

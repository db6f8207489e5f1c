#pragma once

// Claude Code's CLI in its stream mode ("stream-json"), as a child process: one JSON object per
// line each way. The client checks the CLI's version, starts it, numbers control requests and
// matches their answers, and hands every other line to its owner on `Events`.
//
// Tasks: a reader of the CLI's output and a watcher that closes the client when the start
// context ends, both in the client's task group. `mu_` guards the waiting requests and the end;
// `write_mu_` makes each line one write.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/task_group.h"
#include "platform/process/child.h"
#include "virir/internal/entities/json.h"
#include "virir/internal/entities/queue.h"

namespace claudecode {

// One line of the stream: a JSON object.
using Frame = entities::json::Document;

// The version check's time limit.
inline constexpr std::chrono::seconds kVersionTimeLimit{15};
// How long Close waits after SIGTERM before it kills the CLI's group.
inline constexpr std::chrono::seconds kStopGrace{2};
// Lines the owner has not taken yet; one more ends the client.
inline constexpr std::size_t kEventCapacity = 256;
// The longest line the CLI may write.
inline constexpr std::size_t kMaxLine = 16 << 20;
// The most of the CLI's standard error kept for error texts.
inline constexpr std::size_t kStderrKeep = 8192;

struct Options {
  std::string Path;       // absolute path of the CLI
  std::string Dir;        // working folder
  std::string SessionID;  // a UUID
  std::string Model;
  std::string Effort;
  std::string PermissionMode;
  std::string AppendSystemPrompt;
  bool Resume = false;
  bool AllowBypass = false;
  bool NoSessionPersistence = false;
  // No setting sources, MCP servers or tools, and the variables that carry Claude or Anthropic
  // credentials of the agent withheld.
  bool Isolated = false;
};

// The variables left out of the CLI's environment: CLAUDECODE, and when isolated also
// ACCESS_TOKEN and every name beginning "ANTHROPIC_" or "CLAUDE_CODE_".
std::vector<std::string> WithheldNames(bool isolated);
// The CLI's environment: this process's minus WithheldNames.
std::vector<std::string> Environment(bool isolated);

// The CLI's arguments for `options`.
std::vector<std::string> Arguments(const Options& options);

class Client {
 public:
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Every line that does not answer a control request, in arrival order; closed when the CLI
  // has ended. The owner keeps taking them: a full queue ends the client.
  entities::Queue<Frame> Events{kEventCapacity};

  // Writes `frame` as one line.
  base::Result<void> Send(const Frame& frame);

  // Sends {"type": "control_request", "request_id": <new UUID>, "request": request} and waits
  // for its answer: its inner "response" object (empty when absent) on success, otherwise
  // "Claude control failed: %v" with the answer's "error"; "Claude control stream closed: %v"
  // when the CLI ends first; the context's error when it ends first.
  base::Result<Frame> Request(const base::Context& ctx, const Frame& request);

  // Why the stream ended; none while it runs and after a clean exit.
  std::optional<base::Error> Err() const;

  // Stops the CLI: SIGTERM to its group, SIGKILL after kStopGrace; returns once it has been
  // reaped. Later calls do nothing.
  void Close();

 private:
  friend base::Result<std::unique_ptr<Client>> Start(const base::Context&, const Options&);
  Client(const base::Context& ctx, std::unique_ptr<platform::process::Child> child);

  void read();
  void watch(const base::Context& task_ctx);
  // Ends a client whose reader could not start: the child killed and reaped; the error.
  base::Error NoThread();

  base::Context start_ctx_;
  std::unique_ptr<platform::process::Child> child_;
  std::mutex write_mu_;
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::map<std::string, std::optional<Frame>, std::less<>> pending_;  // under mu_
  bool done_ = false;                                                 // under mu_
  std::optional<base::Error> err_;                                    // under mu_
  std::once_flag close_once_;
  base::TaskGroup tasks_;
};

// Checks the path ("Claude executable must be an absolute path"), the session id ("invalid
// Claude session ID: %w") and the version ("check Claude version: %w", "direct Claude sessions
// require Claude Code 2.1.211 or later"), then starts the CLI. The client is closed when `ctx`
// ends.
base::Result<std::unique_ptr<Client>> Start(const base::Context& ctx, const Options& options);

}  // namespace claudecode

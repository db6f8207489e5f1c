#pragma once

// A child process speaking JSON-RPC lines over its standard input and output: numbered requests
// matched with their responses, and every other message of the child (its notifications and
// requests) handed to the owner in arrival order on an events queue. The clients of the coding
// CLIs build on it; `Protocol` holds what differs between them.
//
// Tasks: a reader of the child's output, a pump that hands messages to the events queue, and a
// watcher that closes the client when the start context ends; all of them belong to the
// client's task group. `mu_` guards the request numbers, the waiting requests, the undelivered
// messages and the end; `write_mu_` makes each line one write.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/task_group.h"
#include "platform/process/child.h"
#include "virir/internal/entities/queue.h"
#include "virir/internal/utils/jsonrpc/message.h"

namespace jsonrpc {

// What differs between the programs a LineClient speaks with.
struct Protocol {
  Framing framing;
  // The program in error texts: "<product> exited: ...", "<product> %s failed: ...".
  std::string_view product;
  // The server in error texts: "<server> exited; ...", "start <server>: ...".
  std::string_view server;
  // The protocol in "invalid <frame> JSON-RPC frame".
  std::string_view frame;
  // The error of a line longer than `max_line`.
  std::string line_too_long;
  // The longest line the child may write.
  std::size_t max_line = 0;
  // Messages read but not yet taken from the events queue, by count and by bytes; one more ends
  // the child ("<product> event queue is full").
  std::size_t max_queued_messages = 0;
  std::size_t max_queued_bytes = 0;
  // The most of the child's standard error kept for error texts.
  std::size_t stderr_keep = 0;
  // How long Close waits after SIGTERM before it kills the child's group.
  std::chrono::seconds stop_grace{0};
};

// How a child ended, from its wait status (negative: the signal): "exit status N" or
// "signal: NAME".
std::string ExitText(int status);

class LineClient;

// A request sent and not yet answered. Belongs to the client that sent it and must not outlive
// it; dropping it forgets the request.
class Pending {
 public:
  Pending(Pending&& other) noexcept;
  Pending& operator=(Pending&&) = delete;
  ~Pending();

  // Waits for the answer. "<product> did not answer %s: %w" (the context ended),
  // "<product> exited during %s: %v", "<product> %s failed: %w" (an error answer; its text is
  // the answer's message). `result`, when given, receives the raw result.
  base::Result<void> Wait(const base::Context& ctx, std::string* result = nullptr);

  // After a Wait that got the answer: how many notifications and requests of the child were
  // read before it (compare with Message::Sequence).
  std::uint64_t EventsBefore() const { return events_before_; }

 private:
  friend class LineClient;
  Pending(LineClient* client, std::string_view product, std::string id, std::string method)
      : client_(client), product_(product), id_(std::move(id)), method_(std::move(method)) {}

  LineClient* client_;
  std::string_view product_;
  std::string id_;
  std::string method_;
  std::uint64_t events_before_ = 0;
};

class LineClient {
 public:
  // `events` receives the child's notifications and requests and must outlive the client; it is
  // closed once the child has ended and every message read before was taken (or the client is
  // destroyed). The client is closed when `ctx` ends.
  LineClient(Protocol protocol, const base::Context& ctx, entities::Queue<Message>& events);
  ~LineClient();
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  // Starts the child (`options`, keeping the protocol's share of its standard error), then the
  // reader, the pump and the watcher: the child's start error, or "start <server>: no thread for
  // its tasks" (the child then ended). Once only, before any other call.
  base::Result<void> Start(platform::process::ChildOptions options);

  // Sends a numbered request; fails when the line cannot be written. `params` is raw JSON
  // ("{}" when empty). With `ctx`, gives up when it ends before the line is written, as
  // write(ctx, ...) does.
  base::Result<Pending> Send(const base::Context* ctx, std::string_view method,
                             std::string_view params);

  // Writes one message as a line.
  base::Result<void> write(const Message& message);
  // The same, giving up when `ctx` ends before the line is written (a child that stopped
  // reading): the child's input is then closed, which ends the child and this client, and the
  // context's error is returned.
  base::Result<void> write(const base::Context& ctx, const Message& message);

  // Why the child ended; none while it runs.
  std::optional<base::Error> Err() const;

  // Stops the child: its input closed, SIGTERM to its group, SIGKILL after the stop grace.
  // Returns once the child has been reaped; later calls do nothing.
  void Close();

 private:
  friend class Pending;

  struct Slot {
    std::optional<Message> response;
    std::uint64_t events_before = 0;
  };

  void read();
  void pump(const base::Context& ctx);
  void watch(const base::Context& task_ctx);
  base::Result<void> writeLine(std::string line);
  // Writes on a task of its own while the caller waits for it or the end of `ctx`.
  base::Result<void> writeLine(const base::Context& ctx, std::string line);

  const Protocol protocol_;
  base::Context start_ctx_;
  std::unique_ptr<platform::process::Child> child_;  // none until Start
  entities::Queue<Message>& events_;
  std::mutex write_mu_;
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::int64_t next_id_ = 0;                          // under mu_
  std::map<std::string, Slot, std::less<>> pending_;  // under mu_
  std::uint64_t events_read_ = 0;                     // under mu_
  std::deque<Message> queue_;                         // under mu_
  std::size_t queued_bytes_ = 0;                      // under mu_
  bool done_ = false;                                 // under mu_
  std::optional<base::Error> err_;                    // under mu_
  std::once_flag close_once_;
  base::TaskGroup tasks_;
};

}  // namespace jsonrpc

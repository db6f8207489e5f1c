#pragma once

#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/posix/unique_fd.h"
#include "virir/internal/config/json.h"
#include "virir/internal/config/line_reader.h"

// The credential channel: the agent's only way to the desktop app's keychain. A request is a
// line on the agent's standard output (config/credential_protocol.h); the answer is one JSON line
// on the agent's saved standard input, which a listener thread reads. The operations that use
// it are in config/credentials.h.
namespace config {

// Returned by every request while the channel is not open (the agent was not started by the
// desktop app with its input left open, or the app closed it). Callers test for it to fall back
// to other sources.
inline constexpr base::ErrorKind ErrNotLaunchedByApp{"not launched by the direri Mac app"};

class CredentialChannel {
 public:
  // The longest answer line taken (keyrings and credential lists are small); a longer line is
  // read through and dropped like any line that is not an answer.
  static constexpr std::size_t kMaxAnswerLine = std::size_t{16} << 20;
  // The most late answers of one kind remembered as owed (see Deliver); older ones are forgotten.
  static constexpr std::size_t kMaxOwed = 64;

  // A closed channel whose request lines go to `output_fd`, which stays the caller's.
  explicit CredentialChannel(int output_fd = STDOUT_FILENO);
  // Stops the listener; no request may be running.
  ~CredentialChannel();
  CredentialChannel(const CredentialChannel&) = delete;
  CredentialChannel& operator=(const CredentialChannel&) = delete;

  // The process's channel, writing to standard output. Never destroyed.
  static CredentialChannel& Process();

  // Opens the channel and starts the listener thread on `saved_input`, which it owns from then
  // on: every line, trimmed of white space and not empty, goes to Deliver (also a last line
  // without a newline); when the input ends or a read fails the channel closes for good.
  void Listen(LineReader saved_input);

  // Hands one answer line to the waiting request of its kind, or drops it. Lines that are not an
  // answer object are dropped silently; an absent or empty "request" counts as
  // "openAIChatGPTOAuth".
  void Deliver(std::string_view line);

  // Marks the channel closed; every waiting request ends with "direri Mac app closed the
  // credential channel".
  void Close();

  // Whether the channel is open.
  bool Available() const;

  // Sends one request of `kind` (with `argument` when not empty) and returns its answer line.
  // Requests of one kind take turns: a second one waits, without a time limit and whatever its
  // context, until the first has ended; kinds run side by side. Fails with ErrNotLaunchedByApp
  // when the channel is not open on entry, "failed to ask the direri Mac app: %w" when the line
  // cannot be written, "direri Mac app closed the credential channel", and "timed out waiting
  // for the direri Mac app: %w" when `timeout` passes or `ctx` ends first.
  base::Result<std::string> Request(const base::Context& ctx, std::string_view kind,
                                    std::string_view argument, base::Clock::Duration timeout);

  // The same, decoding the answer into `answer` (a record of entities/json.h); a decoding
  // failure is the error.
  template <typename Answer>
  base::Result<void> Request(const base::Context& ctx, std::string_view kind,
                             std::string_view argument, base::Clock::Duration timeout,
                             Answer& answer) {
    base::Result<std::string> line = Request(ctx, kind, argument, timeout);
    if (!line) return std::unexpected(line.error());
    return json::Unmarshal(*line, answer);
  }

 private:
  // The request of a kind that waits for its answer (the one-slot queue).
  struct Pending {
    std::string argument;
    std::optional<std::string> answer;
    bool closed = false;
    bool took_owed = false;     // its answer was one owed to an earlier request
    bool dropped_owed = false;  // an owed answer was dropped while it waited
    std::condition_variable cv;
  };
  struct KindState {
    std::shared_ptr<Pending> pending;
    // The arguments of this kind's requests that gave up before their answer came, oldest first.
    std::deque<std::string> owed;
  };

  void ListenLoop(LineReader input);
  void StopListener();
  // Settles a request that ends (under the lock): forgets it and notes an answer it leaves owed.
  void Finish(std::string_view kind, const std::shared_ptr<Pending>& pending, bool owes_answer);

  const int output_fd_;
  base::posix::UniqueFd stop_fd_;  // an eventfd that stops the listener
  std::thread listener_;

  mutable std::mutex mutex_;  // the channel lock: guards what follows
  bool open_ = false;
  std::map<std::string, KindState, std::less<>> kinds_;
  std::map<std::string, std::shared_ptr<std::mutex>, std::less<>> kind_locks_;
};

// Whether the process's channel is open.
bool MacCredentialsAvailable();

}  // namespace config

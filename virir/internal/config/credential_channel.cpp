#include "virir/internal/config/credential_channel.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "base/posix/errno_error.h"
#include "base/posix/io.h"
#include "base/text.h"
#include "virir/internal/config/credential_answers.h"
#include "virir/internal/config/credential_protocol.h"

namespace config {
namespace protocol = credential_protocol;

// Answers carry no request id, so a late answer needs a rule of its own.
//
// The desktop app answers each request line once, and the requests of one kind in the order they
// were sent (they take turns here, so at most one of a kind is outstanding, unless one gave up).
// A request that gives up (time-out or cancellation) after writing its line leaves its answer
// *owed*; `KindState::owed` keeps the arguments of such requests, oldest first. An answer that
// arrives while answers of its kind are owed is taken to be the oldest owed one:
//
//  - it goes to the waiting request only when that request asked the same question (the same
//    argument: a fresh access token answers any token request), and that request then leaves its
//    own answer owed;
//  - otherwise it is dropped, so that the answer about one credential, file or account is never
//    reported for another ("saved" for a key that was not saved).
//
// The app may also never answer a request (it drops request lines too long for it). Then the
// owed answer never comes, and the next request's own answer is taken for it and dropped. A
// request that saw an owed answer dropped while it waited, and then gives up, therefore owes
// nothing: the dropped answer may have been its own. A lost answer so costs at most the next
// request of its kind, not every later one.

CredentialChannel::CredentialChannel(int output_fd)
    : output_fd_(output_fd), stop_fd_(::eventfd(0, EFD_CLOEXEC)) {}

CredentialChannel::~CredentialChannel() {
  StopListener();
  Close();
}

CredentialChannel& CredentialChannel::Process() {
  static CredentialChannel* const channel = new CredentialChannel(STDOUT_FILENO);
  return *channel;
}

void CredentialChannel::StopListener() {
  if (!listener_.joinable()) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(stop_fd_.get(), &one, sizeof(one));
  listener_.join();
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(stop_fd_.get(), &count, sizeof(count));
}

void CredentialChannel::Listen(LineReader saved_input) {
  StopListener();
  {
    const std::lock_guard lock(mutex_);
    open_ = true;
    kinds_.clear();
    kind_locks_.clear();
  }
  listener_ = std::thread(
      [this, input = std::move(saved_input)]() mutable { ListenLoop(std::move(input)); });
}

void CredentialChannel::ListenLoop(LineReader input) {
  for (;;) {
    LineReader::Line line = input.Next(kMaxAnswerLine, stop_fd_.get());
    switch (line.outcome) {
      case LineReader::Outcome::kLine:
        if (const std::string_view trimmed = base::TrimSpace(line.text); !trimmed.empty()) {
          Deliver(trimmed);
        }
        break;
      case LineReader::Outcome::kTooLong:
        break;
      case LineReader::Outcome::kStopped:
        return;
      case LineReader::Outcome::kEnd:
      case LineReader::Outcome::kFailed:
        Close();
        return;
    }
  }
}

void CredentialChannel::Deliver(std::string_view line) {
  CredentialAnswer common;
  if (!json::Unmarshal(line, common)) return;
  const std::string_view kind =
      common.Request.empty() ? protocol::kOpenAIChatGPTOAuth : std::string_view(common.Request);

  const std::lock_guard lock(mutex_);
  const auto found = kinds_.find(kind);
  if (found == kinds_.end()) return;
  KindState& state = found->second;
  const std::shared_ptr<Pending> pending = state.pending;
  if (!state.owed.empty()) {
    const std::string owed_argument = std::move(state.owed.front());
    state.owed.pop_front();
    if (!pending) return;
    if (pending->argument != owed_argument) {
      pending->dropped_owed = true;
      return;
    }
    pending->took_owed = true;
  } else if (!pending) {
    return;
  }
  state.pending.reset();
  pending->answer = std::string(line);
  pending->cv.notify_all();
}

void CredentialChannel::Close() {
  const std::lock_guard lock(mutex_);
  open_ = false;
  for (auto& [kind, state] : kinds_) {
    if (state.pending) {
      state.pending->closed = true;
      state.pending->cv.notify_all();
      state.pending.reset();
    }
  }
}

bool CredentialChannel::Available() const {
  const std::lock_guard lock(mutex_);
  return open_;
}

void CredentialChannel::Finish(std::string_view kind, const std::shared_ptr<Pending>& pending,
                               bool owes_answer) {
  const auto found = kinds_.find(kind);
  if (found == kinds_.end()) return;
  KindState& state = found->second;
  if (state.pending == pending) state.pending.reset();
  if (pending->took_owed || (owes_answer && !pending->dropped_owed)) {
    state.owed.push_back(pending->argument);
    if (state.owed.size() > kMaxOwed) state.owed.pop_front();
  }
}

namespace {

// Writes `bytes` whole; the request line is one write unless the pipe takes it in parts.
base::Result<void> WriteAll(int fd, std::string_view bytes) {
  if (const int failed = base::posix::WriteAll(fd, bytes); failed != 0) {
    return std::unexpected(base::posix::ErrnoError("write", "/dev/stdout", failed));
  }
  return {};
}

}  // namespace

base::Result<std::string> CredentialChannel::Request(const base::Context& ctx,
                                                     std::string_view kind,
                                                     std::string_view argument,
                                                     base::Clock::Duration timeout) {
  std::shared_ptr<std::mutex> kind_lock;
  {
    const std::lock_guard lock(mutex_);
    if (!open_) return base::Fail(ErrNotLaunchedByApp, std::string(ErrNotLaunchedByApp.name()));
    auto& slot = kind_locks_[std::string(kind)];
    if (!slot) slot = std::make_shared<std::mutex>();
    kind_lock = slot;
  }
  // Held for the whole request, outside the channel lock.
  const std::lock_guard turn(*kind_lock);

  auto pending = std::make_shared<Pending>();
  pending->argument = std::string(argument);
  {
    const std::lock_guard lock(mutex_);
    kinds_[std::string(kind)].pending = pending;
  }

  // The argument is free text up to the end of the request line: a line break in it would end
  // the line early and could make the rest read as another request.
  base::Result<void> written;
  if (argument.find_first_of("\r\n") != std::string_view::npos) {
    written = base::Fail("the request's argument holds a line break");
  } else {
    std::string request = "\n";
    request += protocol::kRequestMarker;
    request += ' ';
    request += kind;
    if (!argument.empty()) {
      request += ' ';
      request += argument;
    }
    request += '\n';
    written = WriteAll(output_fd_, request);
  }
  if (!written) {
    const std::lock_guard lock(mutex_);
    Finish(kind, pending, /*owes_answer=*/false);
    return std::unexpected(written.error().Wrap("failed to ask the direri Mac app"));
  }

  const base::Context limited = ctx.WithTimeout(timeout);
  std::unique_lock lock(mutex_);
  limited.Wait(pending->cv, lock, [&] { return pending->answer.has_value() || pending->closed; });
  if (pending->answer) {
    Finish(kind, pending, /*owes_answer=*/false);
    return std::move(*pending->answer);
  }
  if (pending->closed) {
    Finish(kind, pending, /*owes_answer=*/false);
    return base::Fail("direri Mac app closed the credential channel");
  }
  Finish(kind, pending, /*owes_answer=*/true);
  const std::optional<base::Error> ended = limited.Err();
  const base::Error cause =
      ended ? *ended : base::Error(base::kDeadlineExceeded, "context deadline exceeded");
  return std::unexpected(cause.Wrap("timed out waiting for the direri Mac app"));
}

bool MacCredentialsAvailable() { return CredentialChannel::Process().Available(); }

}  // namespace config

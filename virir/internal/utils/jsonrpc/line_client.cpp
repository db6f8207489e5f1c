#include "virir/internal/utils/jsonrpc/line_client.h"

#include <fmt/format.h>

#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include "base/go_format.h"
#include "base/text.h"
#include "platform/process/line_splitter.h"

namespace jsonrpc {
namespace {

constexpr std::size_t kReadChunk = 64 << 10;

}  // namespace

std::string ExitText(int status) {
  return status > 0 ? fmt::format("exit status {}", status)
                    : fmt::format("signal: {}", strsignal(-status));
}

Pending::Pending(Pending&& other) noexcept
    : client_(std::exchange(other.client_, nullptr)),
      product_(other.product_),
      id_(std::move(other.id_)),
      method_(std::move(other.method_)),
      events_before_(other.events_before_) {}

Pending::~Pending() {
  if (client_ == nullptr) return;
  std::lock_guard lock(client_->mu_);
  client_->pending_.erase(id_);
}

base::Result<void> Pending::Wait(const base::Context& ctx, std::string* result) {
  const auto taken = [&] {
    return base::Fail(fmt::format("{} {}: request already taken", product_, method_));
  };
  if (client_ == nullptr) return taken();
  LineClient& client = *client_;
  std::unique_lock lock(client.mu_);
  auto it = client.pending_.find(id_);
  if (it == client.pending_.end()) return taken();
  LineClient::Slot& slot = it->second;
  ctx.Wait(client.changed_, lock, [&] { return slot.response.has_value() || client.done_; });
  if (slot.response) {
    Message response = *std::move(slot.response);
    events_before_ = slot.events_before;
    client.pending_.erase(it);
    lock.unlock();
    if (response.Error) {
      // The peer's text, cut as error texts cut outside values.
      const base::ValueForError text = base::CutForError(response.Error->Message);
      return base::Fail(fmt::format("{} {} failed: {}{}", product_, method_, text.text, text.note));
    }
    if (result != nullptr) *result = std::move(response.Result);
    return {};
  }
  // A context that ended says why the server went too (its end stops the server).
  if (std::optional<base::Error> ended = ctx.Err()) {
    return std::unexpected(ended->Wrap(fmt::format("{} did not answer {}", product_, method_)));
  }
  return base::Fail(fmt::format("{} exited during {}: {}", product_, method_,
                                client.err_ ? client.err_->message() : std::string("<nil>")));
}

LineClient::LineClient(Protocol protocol, const base::Context& ctx,
                       entities::Queue<Message>& events)
    : protocol_(std::move(protocol)),
      start_ctx_(ctx),
      events_(events),
      tasks_(base::Context(ctx.shared_clock())) {}

LineClient::~LineClient() {
  Close();
  tasks_.Cancel();
  tasks_.Wait();
  events_.Close();
}

base::Result<void> LineClient::Start(platform::process::ChildOptions options) {
  options.stderr_keep = protocol_.stderr_keep;
  base::Result<std::unique_ptr<platform::process::Child>> child =
      platform::process::Child::Start(options);
  if (!child) return std::unexpected(child.error());
  child_ = *std::move(child);
  const std::string no_thread = fmt::format("start {}: no thread for its tasks", protocol_.server);
  if (!tasks_.TryStart([this](const base::Context&) { read(); })) {
    // The reader reaps the child; without it, the child is ended here.
    child_->Kill();
    child_->Wait();
    std::lock_guard lock(mu_);
    err_ = base::Error(no_thread);
    done_ = true;
    return std::unexpected(*err_);
  }
  if (!tasks_.TryStart([this](const base::Context& task_ctx) { pump(task_ctx); }) ||
      !tasks_.TryStart(start_ctx_, [this](const base::Context& task_ctx) { watch(task_ctx); })) {
    Close();
    return base::Fail(no_thread);
  }
  return {};
}

void LineClient::read() {
  std::optional<base::Error> failure;
  const auto handle = [&](std::string line) {
    base::Result<Message> message = DecodeMessage(line, protocol_.framing);
    if (!message) {
      failure = message.error().Wrap(fmt::format("invalid {} JSON-RPC frame", protocol_.frame));
      return false;
    }
    std::lock_guard lock(mu_);
    if (message->IsResponse()) {
      auto it = pending_.find(message->ID);
      if (it != pending_.end() && !it->second.response) {
        it->second.response = *std::move(message);
        it->second.events_before = events_read_;
      }
    } else if (queue_.size() >= protocol_.max_queued_messages ||
               queued_bytes_ + line.size() > protocol_.max_queued_bytes) {
      failure = base::Error(fmt::format("{} event queue is full", protocol_.product));
      return false;
    } else {
      message->Sequence = ++events_read_;
      queued_bytes_ += line.size();
      queue_.push_back(*std::move(message));
    }
    changed_.notify_all();
    return true;
  };
  platform::process::LineSplitter lines(protocol_.max_line);
  std::vector<char> chunk(kReadChunk);
  while (!failure) {
    base::Result<std::size_t> got = child_->Read(chunk);
    if (!got) {
      failure = got.error();
      break;
    }
    if (*got == 0) {
      if (std::optional<std::string> last = lines.Rest()) handle(std::move(*last));
      break;
    }
    if (lines.Add(std::string_view(chunk.data(), *got), handle) ==
        platform::process::LineSplitter::Status::kTooLong) {
      failure = base::Error(protocol_.line_too_long);
    }
  }
  if (failure) child_->Kill();
  const int status = child_->Wait();
  std::lock_guard lock(mu_);
  if (failure) {
    err_ = *failure;
  } else if (status != 0) {
    err_ = base::Error(fmt::format("{} exited: {}; {}", protocol_.product, ExitText(status),
                                   child_->StderrTail()));
  } else {
    err_ = base::Error(fmt::format("{} exited; {}", protocol_.server, child_->StderrTail()));
  }
  done_ = true;
  changed_.notify_all();
}

void LineClient::pump(const base::Context& ctx) {
  while (true) {
    std::deque<Message> taken;
    bool done = false;
    {
      std::unique_lock lock(mu_);
      changed_.wait(lock, [&] { return !queue_.empty() || done_; });
      taken.swap(queue_);
      queued_bytes_ = 0;
      done = done_;
    }
    for (Message& message : taken) {
      if (!events_.Push(ctx, std::move(message))) {
        events_.Close();
        return;
      }
    }
    if (done && taken.empty()) {
      std::lock_guard lock(mu_);
      if (queue_.empty()) break;
    }
  }
  events_.Close();
}

void LineClient::watch(const base::Context& task_ctx) {
  std::unique_lock lock(mu_);
  task_ctx.Wait(changed_, lock, [&] { return done_; });
  const bool start_ended = !done_ && start_ctx_.Done();
  lock.unlock();
  if (start_ended) Close();
}

base::Result<void> LineClient::writeLine(std::string line) {
  line += '\n';
  std::lock_guard lock(write_mu_);
  return child_->Write(line);
}

base::Result<void> LineClient::writeLine(const base::Context& ctx, std::string line) {
  struct Report {
    std::mutex mu;
    std::condition_variable done;
    std::optional<base::Result<void>> result;
  };
  auto report = std::make_shared<Report>();
  if (!tasks_.TryStart([this, report, line = std::move(line)](const base::Context&) mutable {
        base::Result<void> written = writeLine(std::move(line));
        std::lock_guard lock(report->mu);
        report->result = std::move(written);
        report->done.notify_all();
      })) {
    return base::Fail(fmt::format("{}: no thread to write with", protocol_.product));
  }
  std::unique_lock lock(report->mu);
  if (ctx.Wait(report->done, lock, [&] { return report->result.has_value(); })) {
    return *std::move(report->result);
  }
  // Closing the input releases the write.
  lock.unlock();
  child_->CloseInput();
  lock.lock();
  report->done.wait(lock, [&] { return report->result.has_value(); });
  return std::unexpected(*ctx.Err());
}

base::Result<void> LineClient::write(const Message& message) {
  return writeLine(EncodeMessage(message, protocol_.framing));
}

base::Result<void> LineClient::write(const base::Context& ctx, const Message& message) {
  return writeLine(ctx, EncodeMessage(message, protocol_.framing));
}

base::Result<Pending> LineClient::Send(const base::Context* ctx, std::string_view method,
                                       std::string_view params) {
  std::string id;
  {
    std::lock_guard lock(mu_);
    id = std::to_string(++next_id_);
    pending_.emplace(id, Slot{});
  }
  Pending pending(this, protocol_.product, id, std::string(method));
  Message request;
  request.ID = id;
  request.Method = std::string(method);
  request.Params = params.empty() ? std::string("{}") : std::string(params);
  if (base::Result<void> written = ctx != nullptr ? write(*ctx, request) : write(request);
      !written) {
    return std::unexpected(written.error());
  }
  return pending;
}

std::optional<base::Error> LineClient::Err() const {
  std::lock_guard lock(mu_);
  return err_;
}

void LineClient::Close() {
  std::call_once(close_once_, [this] {
    if (child_ == nullptr) return;
    child_->CloseInput();
    child_->Signal(SIGTERM);
    base::Context grace =
        base::Context(start_ctx_.shared_clock()).WithTimeout(protocol_.stop_grace);
    std::unique_lock lock(mu_);
    if (grace.Wait(changed_, lock, [&] { return done_; })) return;
    lock.unlock();
    child_->Kill();
    lock.lock();
    changed_.wait(lock, [&] { return done_; });
  });
}

}  // namespace jsonrpc

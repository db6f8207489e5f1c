#include "virir/internal/utils/acp/client.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <csignal>
#include <cstring>
#include <utility>

#include "base/go_format.h"
#include "base/text.h"
#include "platform/process/line_splitter.h"
#include "platform/process/run.h"
#include "virir/internal/utils/acp/wire.h"

namespace acp {
namespace {

constexpr std::string_view kInitializeParams =
    R"({"protocolVersion":1,"clientInfo":{"name":"direri","title":"Direri","version":"1.0.0"},)"
    R"("clientCapabilities":{"fs":{"readTextFile":false,"writeTextFile":false},"terminal":false,)"
    R"("elicitation":{"form":{}}}})";
constexpr std::string_view kSkipPermissions = "--dangerously-skip-permissions";
constexpr std::size_t kReadChunk = 64 << 10;

using Numbers = std::array<std::uint64_t, 3>;

// "1.5", "1.5.1", "v1.5.1-beta" read as three numbers; anything else as none.
std::optional<Numbers> VersionNumbers(std::string_view text) {
  if (text.starts_with('v') || text.starts_with('V')) text.remove_prefix(1);
  text = text.substr(0, text.find_first_of("-+"));
  Numbers numbers{};
  std::size_t parts = 0;
  while (true) {
    if (parts == numbers.size()) return std::nullopt;
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
    const auto [end, error] =
        std::from_chars(part.data(), part.data() + part.size(), numbers[parts]);
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    ++parts;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  if (parts < 2) return std::nullopt;
  return numbers;
}

std::string ExitText(int status) {
  return status > 0 ? fmt::format("exit status {}", status)
                    : fmt::format("signal: {}", strsignal(-status));
}

}  // namespace

std::optional<int> compareVersions(std::string_view a, std::string_view b) {
  const std::optional<Numbers> x = VersionNumbers(a);
  const std::optional<Numbers> y = VersionNumbers(b);
  if (!x || !y) return std::nullopt;
  if (*x == *y) return 0;
  return *x < *y ? -1 : 1;
}

std::vector<std::string> environment() {
  std::vector<std::string> env = platform::process::EnvironmentWithout({"ACCESS_TOKEN"}, {});
  std::erase_if(env, [](const std::string& variable) {
    return std::string_view(variable).substr(0, variable.find('=')).ends_with("_API_KEY");
  });
  return env;
}

base::Result<std::string> Version(const base::Context& ctx, const std::string& path) {
  if (path.empty() || path.front() != '/') {
    return base::Fail("Antigravity executable must be an absolute path");
  }
  platform::process::RunOptions options;
  options.argv = {path, "--version"};
  options.unset_env = {"ACCESS_TOKEN"};
  options.unset_env_suffixes = {"_API_KEY"};
  options.time_limit = kVersionTimeLimit;
  base::Result<platform::process::RunResult> run = platform::process::Run(ctx, options);
  if (!run) return base::Wrap(run, "check Antigravity version");
  if (!run->Succeeded()) {
    return base::Fail("check Antigravity version: " + ExitText(run->status));
  }
  std::string_view output = run->output;
  std::optional<std::string> version;
  while (!version) {
    while (!output.empty() && base::IsAsciiSpace(output.front())) output.remove_prefix(1);
    if (output.empty()) break;
    std::size_t end = 0;
    while (end < output.size() && !base::IsAsciiSpace(output[end])) ++end;
    const std::string_view word = output.substr(0, end);
    if (VersionNumbers(word)) version = std::string(word);
    output.remove_prefix(end);
  }
  if (!version) return base::Fail("Antigravity did not report a version");
  if (compareVersions(*version, kMinimumVersion).value_or(0) < 0) {
    return base::Fail(fmt::format("Direri requires Antigravity CLI {} or later; found {}",
                                  kMinimumVersion, base::CutForError(*version).text));
  }
  return *version;
}

Pending::Pending(Pending&& other) noexcept
    : client_(std::exchange(other.client_, nullptr)),
      id_(std::move(other.id_)),
      method_(std::move(other.method_)),
      events_before_(other.events_before_) {}

Pending::~Pending() {
  if (client_ == nullptr) return;
  std::lock_guard lock(client_->mu_);
  client_->pending_.erase(id_);
}

base::Result<void> Pending::Wait(const base::Context& ctx, std::string* result) {
  if (client_ == nullptr) return base::Fail("Antigravity " + method_ + ": request already taken");
  Client& client = *client_;
  std::unique_lock lock(client.mu_);
  auto it = client.pending_.find(id_);
  if (it == client.pending_.end())
    return base::Fail("Antigravity " + method_ + ": request already taken");
  Client::Slot& slot = it->second;
  ctx.Wait(client.changed_, lock, [&] { return slot.response.has_value() || client.done_; });
  if (slot.response) {
    Message response = *std::move(slot.response);
    events_before_ = slot.events_before;
    client.pending_.erase(it);
    lock.unlock();
    if (response.Error) {
      const base::ValueForError text = base::CutForError(response.Error->Message);
      return base::Fail(fmt::format("Antigravity {} failed: {}{}", method_, text.text, text.note));
    }
    if (result != nullptr) *result = std::move(response.Result);
    return {};
  }
  if (client.done_) {
    return base::Fail(fmt::format("Antigravity exited during {}: {}", method_,
                                  client.err_ ? client.err_->message() : std::string("<nil>")));
  }
  return std::unexpected(ctx.Err()->Wrap(fmt::format("Antigravity did not answer {}", method_)));
}

Client::Client(const base::Context& ctx, std::unique_ptr<platform::process::Child> child)
    : start_ctx_(ctx), child_(std::move(child)), tasks_(base::Context(ctx.shared_clock())) {}

Client::~Client() {
  Close();
  tasks_.Cancel();
  tasks_.Wait();
  Events.Close();
}

void Client::read() {
  std::optional<base::Error> failure;
  const auto handle = [&](std::string line) {
    base::Result<Message> message = DecodeMessage(line);
    if (!message) {
      failure = message.error().Wrap("invalid ACP JSON-RPC frame");
      return false;
    }
    std::lock_guard lock(mu_);
    if (message->IsResponse()) {
      auto it = pending_.find(message->ID);
      if (it != pending_.end() && !it->second.response) {
        it->second.response = *std::move(message);
        it->second.events_before = events_read_;
      }
    } else if (queue_.size() >= kMaxQueuedMessages ||
               queued_bytes_ + line.size() > kMaxQueuedBytes) {
      failure = base::Error("Antigravity event queue is full");
      return false;
    } else {
      message->Sequence = ++events_read_;
      queued_bytes_ += line.size();
      queue_.push_back(*std::move(message));
    }
    changed_.notify_all();
    return true;
  };
  platform::process::LineSplitter lines(kMaxLine);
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
      failure = base::Error(fmt::format("Antigravity wrote a line over {} bytes", kMaxLine));
    }
  }
  if (failure) child_->Kill();
  const int status = child_->Wait();
  std::lock_guard lock(mu_);
  if (failure) {
    err_ = *failure;
  } else if (status != 0) {
    err_ = base::Error(
        fmt::format("Antigravity exited: {}; {}", ExitText(status), child_->StderrTail()));
  } else {
    err_ = base::Error(fmt::format("Antigravity ACP server exited; {}", child_->StderrTail()));
  }
  done_ = true;
  changed_.notify_all();
}

void Client::pump(const base::Context& ctx) {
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
      if (!Events.Push(ctx, std::move(message))) {
        Events.Close();
        return;
      }
    }
    if (done && taken.empty()) {
      std::lock_guard lock(mu_);
      if (queue_.empty()) break;
    }
  }
  Events.Close();
}

void Client::watch(const base::Context& task_ctx) {
  std::unique_lock lock(mu_);
  task_ctx.Wait(changed_, lock, [&] { return done_; });
  const bool start_ended = !done_ && start_ctx_.Done();
  lock.unlock();
  if (start_ended) Close();
}

base::Result<void> Client::writeLine(std::string line) {
  line += '\n';
  std::lock_guard lock(write_mu_);
  return child_->Write(line);
}

base::Result<void> Client::writeLine(const base::Context& ctx, std::string line) {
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
    return base::Fail("Antigravity: no thread to write with");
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

base::Result<void> Client::write(const Message& message) {
  return writeLine(EncodeMessage(message));
}

base::Result<void> Client::write(const base::Context& ctx, const Message& message) {
  return writeLine(ctx, EncodeMessage(message));
}

base::Result<Pending> Client::Send(std::string_view method, std::string_view params) {
  return send(nullptr, method, params);
}

base::Result<Pending> Client::Send(const base::Context& ctx, std::string_view method,
                                   std::string_view params) {
  return send(&ctx, method, params);
}

base::Result<Pending> Client::send(const base::Context* ctx, std::string_view method,
                                   std::string_view params) {
  std::string id;
  {
    std::lock_guard lock(mu_);
    id = std::to_string(++next_id_);
    pending_.emplace(id, Slot{});
  }
  Pending pending(this, id, std::string(method));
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

base::Result<void> Client::call(const base::Context& ctx, std::string_view method,
                                std::string_view params, std::string* result) {
  base::Result<Pending> pending = Send(ctx, method, params);
  if (!pending) return std::unexpected(pending.error());
  return pending->Wait(ctx, result);
}

base::Result<Session> Client::NewSession(const base::Context& ctx, std::string_view cwd,
                                         std::string_view append_system_prompt) {
  std::string params = "{" + base::JsonQuote(wire::kCwd) + ":" + base::JsonQuote(cwd) + "," +
                       base::JsonQuote(wire::kMCPServers) + ":[]";
  if (!append_system_prompt.empty() && initialized_.Capabilities.AppendSystemPrompt) {
    params += "," + base::JsonQuote(wire::kMeta) + ":{" + base::JsonQuote(wire::kAntigravity) +
              ":{" + base::JsonQuote(wire::kSystemPrompt) + ":{" + base::JsonQuote(wire::kAppend) +
              ":" + base::JsonQuote(append_system_prompt) + "}}}";
  }
  params += "}";
  std::string result;
  if (base::Result<void> called = call(ctx, wire::kSessionNew, params, &result); !called) {
    return std::unexpected(called.error());
  }
  base::Result<Session> session = DecodeSession(result);
  if (!session) return std::unexpected(session.error());
  if (session->SessionID.empty()) return base::Fail("Antigravity opened no session");
  return session;
}

base::Result<std::vector<ConfigOption>> Client::SetConfigOption(const base::Context& ctx,
                                                                std::string_view session_id,
                                                                std::string_view option_id,
                                                                std::string_view value) {
  const std::string params = "{" + base::JsonQuote(wire::kSessionID) + ":" +
                             base::JsonQuote(session_id) + "," + base::JsonQuote(wire::kConfigID) +
                             ":" + base::JsonQuote(option_id) + "," +
                             base::JsonQuote(wire::kValue) + ":" + base::JsonQuote(value) + "}";
  std::string result;
  if (base::Result<void> called = call(ctx, wire::kSessionSetConfigOption, params, &result);
      !called) {
    return std::unexpected(called.error());
  }
  return DecodeConfigOptions(result);
}

base::Error Client::NoThread() {
  child_->Kill();
  child_->Wait();
  std::lock_guard lock(mu_);
  err_ = base::Error("start Antigravity ACP server: no thread for its tasks");
  done_ = true;
  return *err_;
}

std::optional<base::Error> Client::Err() const {
  std::lock_guard lock(mu_);
  return err_;
}

void Client::Close() {
  std::call_once(close_once_, [this] {
    child_->CloseInput();
    child_->Signal(SIGTERM);
    base::Context grace = base::Context(start_ctx_.shared_clock()).WithTimeout(kStopGrace);
    std::unique_lock lock(mu_);
    if (grace.Wait(changed_, lock, [&] { return done_; })) return;
    lock.unlock();
    child_->Kill();
    lock.lock();
    changed_.wait(lock, [&] { return done_; });
  });
}

base::Result<std::unique_ptr<Client>> Start(const base::Context& ctx, const std::string& path,
                                            const std::string& working_dir, bool skip_permissions) {
  if (base::Result<std::string> version = Version(ctx, path); !version) {
    return std::unexpected(version.error());
  }
  platform::process::ChildOptions options;
  options.argv = {path, "acp"};
  if (skip_permissions) options.argv.emplace_back(kSkipPermissions);
  options.working_dir = working_dir;
  options.env = environment();
  options.stderr_keep = kStderrKeep;
  base::Result<std::unique_ptr<platform::process::Child>> child =
      platform::process::Child::Start(options);
  if (!child) return std::unexpected(child.error());

  std::unique_ptr<Client> client(new Client(ctx, *std::move(child)));
  Client* raw = client.get();
  if (!client->tasks_.TryStart([raw](const base::Context&) { raw->read(); })) {
    return std::unexpected(client->NoThread());
  }
  if (!client->tasks_.TryStart([raw](const base::Context& task_ctx) { raw->pump(task_ctx); }) ||
      !client->tasks_.TryStart(ctx,
                               [raw](const base::Context& task_ctx) { raw->watch(task_ctx); })) {
    client->Close();
    return base::Fail("start Antigravity ACP server: no thread for its tasks");
  }

  std::string answer;
  base::Result<void> initialized = client->call(ctx.WithTimeout(kInitializeTimeLimit),
                                                wire::kInitialize, kInitializeParams, &answer);
  base::Result<Initialized> decoded =
      initialized ? DecodeInitialized(answer) : std::unexpected(initialized.error());
  if (!decoded) {
    client->Close();
    return std::unexpected(decoded.error().Wrap("initialize Antigravity ACP server"));
  }
  client->initialized_ = *std::move(decoded);
  const std::string& agent_version = client->initialized_.Info.Version;
  const std::optional<int> agent_order = compareVersions(agent_version, kMinimumVersion);
  if (!agent_version.empty() && agent_order && *agent_order < 0) {
    client->Close();
    return base::Fail(
        fmt::format("Direri requires Antigravity CLI {} or later; its ACP server is {}",
                    kMinimumVersion, base::CutForError(agent_version).text));
  }
  return client;
}

}  // namespace acp

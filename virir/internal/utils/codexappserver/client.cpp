#include "virir/internal/utils/codexappserver/client.h"

#include <fmt/format.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "base/go_format.h"
#include "base/text.h"
#include "platform/process/line_splitter.h"
#include "platform/process/run.h"
#include "virir/internal/entities/json.h"

extern char** environ;

namespace codexappserver {
namespace {

constexpr std::string_view kInitializeParams =
    R"({"clientInfo":{"name":"direri","title":"Direri","version":"1.0.0"},)"
    R"("capabilities":{"experimentalApi":true}})";
constexpr std::size_t kReadChunk = 64 << 10;

// The three numbers of a version text.
std::array<std::int64_t, 3> VersionNumbers(std::string_view text) {
  text = text.substr(0, text.find('-'));
  std::array<std::int64_t, 3> numbers{};
  for (std::size_t i = 0; i < 3; ++i) {
    std::string_view part = text;
    if (i < 2) {
      const std::size_t dot = text.find('.');
      part = text.substr(0, dot);
      text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    } else {
      text = {};
    }
    std::int64_t value = 0;
    bool ok = !part.empty();
    for (char c : part) {
      if (c < '0' || c > '9' || value > (INT64_MAX - 9) / 10) {
        ok = false;
        break;
      }
      value = value * 10 + (c - '0');
    }
    numbers[i] = ok ? value : 0;
  }
  return numbers;
}

// The names of the variables of this process's environment that `kept` leaves out.
std::vector<std::string> WithheldNames(const std::vector<std::string>& kept) {
  std::vector<std::string> names;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    bool present = false;
    for (const std::string& k : kept) present = present || k == variable;
    if (!present) names.emplace_back(variable.substr(0, variable.find('=')));
  }
  return names;
}

// The answer of "account/read" and a page of "model/list".
struct AccountAnswer {
  std::optional<Account> account;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("account", s.account);
  }
};

struct ModelPage {
  std::vector<Model> data;
  std::optional<std::string> nextCursor;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("data", s.data);
    v("nextCursor", s.nextCursor);
  }
};

}  // namespace

std::int64_t compareVersions(std::string_view a, std::string_view b) {
  const auto x = VersionNumbers(a);
  const auto y = VersionNumbers(b);
  for (std::size_t i = 0; i < 3; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

std::vector<std::string> environment() {
  std::vector<std::string> env =
      platform::process::EnvironmentWithout({"ACCESS_TOKEN"}, {"CODEX_"}, {"CODEX_HOME"});
  std::erase_if(env, [](const std::string& variable) {
    const std::string_view name = std::string_view(variable).substr(0, variable.find('='));
    return name.ends_with("_API_KEY");
  });
  return env;
}

base::Result<std::string> Version(const base::Context& ctx, const std::string& path) {
  if (path.empty() || path.front() != '/') {
    return base::Fail("Codex executable must be an absolute path");
  }
  platform::process::RunOptions options;
  options.argv = {path, "--version"};
  options.unset_env = WithheldNames(environment());
  options.time_limit = kVersionTimeLimit;
  base::Result<platform::process::RunResult> run = platform::process::Run(ctx, options);
  if (!run) return base::Wrap(run, "check Codex version");
  if (!run->Succeeded()) {
    return base::Fail(fmt::format("check Codex version: exit status {}", run->status));
  }
  std::string_view output = base::TrimSpace(run->output);
  if (output.empty()) return base::Fail("Codex did not report a version");
  std::size_t start = output.size();
  while (start > 0 && !base::IsAsciiSpace(output[start - 1])) --start;
  std::string version(output.substr(start));
  if (compareVersions(version, kMinimumVersion) < 0) {
    return base::Fail(
        fmt::format("Direri requires Codex CLI {} or later; found {}", kMinimumVersion, version));
  }
  return version;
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
      failure = message.error().Wrap("invalid Codex JSON-RPC frame");
      return false;
    }
    std::lock_guard lock(mu_);
    if (message->IsResponse()) {
      auto it = pending_.find(message->ID);
      if (it != pending_.end() && !it->second) it->second = *std::move(message);
    } else if (queue_.size() >= kMaxQueuedMessages ||
               queued_bytes_ + line.size() > kMaxQueuedBytes) {
      failure = base::Error("Codex event queue is full");
      return false;
    } else {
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
      failure = base::Error("bufio.Scanner: token too long");
    }
  }
  if (failure) child_->Kill();
  const int status = child_->Wait();
  std::lock_guard lock(mu_);
  if (failure) {
    err_ = *failure;
  } else if (status != 0) {
    const std::string exit = status > 0 ? fmt::format("exit status {}", status)
                                        : fmt::format("signal: {}", strsignal(-status));
    err_ = base::Error(fmt::format("Codex exited: {}; {}", exit, child_->StderrTail()));
  } else {
    err_ = base::Error(fmt::format("Codex app-server exited; {}", child_->StderrTail()));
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

base::Result<void> Client::write(const Message& message) {
  return writeLine(EncodeMessage(message));
}

base::Result<void> Client::Call(const base::Context& ctx, std::string_view method,
                                std::string_view params, std::string* result) {
  std::string id;
  {
    std::lock_guard lock(mu_);
    id = std::to_string(++next_id_);
    pending_.emplace(id, std::nullopt);
  }
  struct Forget {
    Client* client;
    const std::string& id;
    ~Forget() {
      std::lock_guard lock(client->mu_);
      client->pending_.erase(id);
    }
  } forget{this, id};

  Message request;
  request.ID = id;
  request.Method = std::string(method);
  request.Params = params.empty() ? std::string("{}") : std::string(params);
  if (base::Result<void> written = write(request); !written) return written;

  std::unique_lock lock(mu_);
  auto& slot = pending_.find(id)->second;
  ctx.Wait(changed_, lock, [&] { return slot.has_value() || done_; });
  if (slot) {
    Message response = *std::move(slot);
    lock.unlock();
    if (response.Error) {
      // The server's text, cut as error texts cut outside values.
      const base::ValueForError text = base::CutForError(response.Error->Message);
      return base::Fail(fmt::format("Codex {} failed: {}{}", method, text.text, text.note));
    }
    if (result != nullptr) *result = std::move(response.Result);
    return {};
  }
  if (done_) {
    return base::Fail(fmt::format("Codex exited during {}: {}", method,
                                  err_ ? err_->message() : std::string("<nil>")));
  }
  return std::unexpected(ctx.Err()->Wrap(fmt::format("Codex did not answer {}", method)));
}

base::Error Client::NoThread() {
  child_->Kill();
  child_->Wait();
  std::lock_guard lock(mu_);
  err_ = base::Error("start Codex app-server: no thread for its tasks");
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

std::vector<std::string> Model::Efforts() const {
  std::vector<std::string> efforts;
  for (const ReasoningEffortOption& option : SupportedReasoningEfforts) {
    efforts.push_back(option.ReasoningEffort);
  }
  return efforts;
}

base::Result<Account> Client::ReadAccount(const base::Context& ctx) {
  std::string result;
  if (base::Result<void> called = Call(ctx, "account/read", "{}", &result); !called) {
    return std::unexpected(called.error());
  }
  AccountAnswer answer;
  if (base::Result<void> decoded = entities::json::Unmarshal(result, answer); !decoded) {
    return std::unexpected(decoded.error());
  }
  if (!answer.account) return base::Fail("Codex is not signed in; run `codex login`");
  return *answer.account;
}

base::Result<std::vector<Model>> Client::Models(const base::Context& ctx) {
  std::vector<Model> models;
  std::set<std::string> cursors;
  std::string params = "{}";
  while (true) {
    std::string result;
    if (base::Result<void> called = Call(ctx, "model/list", params, &result); !called) {
      return std::unexpected(called.error());
    }
    ModelPage page;
    if (base::Result<void> decoded = entities::json::Unmarshal(result, page); !decoded) {
      return std::unexpected(decoded.error());
    }
    for (Model& model : page.data) {
      if (!model.Hidden) models.push_back(std::move(model));
    }
    if (!page.nextCursor || page.nextCursor->empty()) return models;
    if (!cursors.insert(*page.nextCursor).second) {
      return base::Fail("Codex model/list repeated cursor " +
                        base::QuoteForError(*page.nextCursor));
    }
    params = "{\"cursor\":" + base::JsonQuote(*page.nextCursor) + "}";
  }
}

base::Result<std::unique_ptr<Client>> Start(const base::Context& ctx, const std::string& path,
                                            const std::string& working_dir) {
  if (base::Result<std::string> version = Version(ctx, path); !version) {
    return std::unexpected(version.error());
  }
  platform::process::ChildOptions options;
  options.argv = {path, "app-server"};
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
    return base::Fail("start Codex app-server: no thread for its tasks");
  }

  base::Result<void> initialized =
      client->Call(ctx.WithTimeout(kInitializeTimeLimit), "initialize", kInitializeParams);
  if (!initialized) {
    client->Close();
    return std::unexpected(initialized.error().Wrap("initialize Codex app-server"));
  }
  Message notification;
  notification.Method = "initialized";
  if (base::Result<void> written = client->write(notification); !written) {
    client->Close();
    return std::unexpected(written.error());
  }
  return client;
}

}  // namespace codexappserver

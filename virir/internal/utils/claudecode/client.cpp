#include "virir/internal/utils/claudecode/client.h"

#include <fmt/format.h>

#include <csignal>
#include <cstring>
#include <utility>

#include "base/go_format.h"
#include "base/text.h"
#include "platform/process/line_splitter.h"
#include "platform/process/run.h"
#include "schemas/rules/ids/uuid.h"

namespace claudecode {
namespace {

constexpr std::size_t kReadChunk = 64 << 10;
constexpr std::string_view kTooOld = "direct Claude sessions require Claude Code 2.1.211 or later";

// Whether the version at the start of `output` is at least 2.1.211.
bool RecentEnough(std::string_view output) {
  long numbers[3] = {};
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (pos >= output.size() || output[pos] != '.') return false;
      ++pos;
    }
    const std::size_t start = pos;
    long value = 0;
    while (pos < output.size() && output[pos] >= '0' && output[pos] <= '9' && pos - start < 9) {
      value = value * 10 + (output[pos] - '0');
      ++pos;
    }
    if (pos == start) return false;
    numbers[i] = value;
  }
  if (numbers[0] != 2) return numbers[0] > 2;
  if (numbers[1] != 1) return numbers[1] > 1;
  return numbers[2] >= 211;
}

std::string ExitText(int status) {
  return status > 0 ? fmt::format("exit status {}", status)
                    : fmt::format("signal: {}", strsignal(-status));
}

}  // namespace

std::vector<std::string> WithheldNames(bool isolated) {
  std::vector<std::string> names;
  for (const std::string& variable : platform::process::EnvironmentWithout({}, {}, {})) {
    std::string name = variable.substr(0, variable.find('='));
    if (name == "CLAUDECODE" ||
        (isolated && (name == "ACCESS_TOKEN" || name.starts_with("ANTHROPIC_") ||
                      name.starts_with("CLAUDE_CODE_")))) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

std::vector<std::string> Environment(bool isolated) {
  if (isolated) {
    return platform::process::EnvironmentWithout({"CLAUDECODE", "ACCESS_TOKEN"},
                                                 {"ANTHROPIC_", "CLAUDE_CODE_"});
  }
  return platform::process::EnvironmentWithout({"CLAUDECODE"}, {});
}

std::vector<std::string> Arguments(const Options& options) {
  std::vector<std::string> args = {"-p",
                                   "--input-format",
                                   "stream-json",
                                   "--output-format",
                                   "stream-json",
                                   "--include-partial-messages",
                                   "--replay-user-messages",
                                   "--verbose",
                                   "--permission-prompt-tool",
                                   "stdio",
                                   "--setting-sources",
                                   options.Isolated ? "" : "user,project,local"};
  if (options.Isolated) {
    args.insert(args.end(),
                {"--strict-mcp-config", "--mcp-config", R"({"mcpServers":{}})", "--tools", ""});
  }
  if (options.Resume) {
    args.push_back("--resume=" + options.SessionID);
  } else {
    args.insert(args.end(), {"--session-id", options.SessionID});
  }
  if (!options.Model.empty()) args.insert(args.end(), {"--model", options.Model});
  if (!options.Effort.empty()) args.insert(args.end(), {"--effort", options.Effort});
  if (!options.PermissionMode.empty()) {
    args.insert(args.end(), {"--permission-mode", options.PermissionMode});
  }
  if (options.AllowBypass) args.push_back("--allow-dangerously-skip-permissions");
  if (options.NoSessionPersistence) args.push_back("--no-session-persistence");
  if (!options.AppendSystemPrompt.empty()) {
    args.insert(args.end(), {"--append-system-prompt", options.AppendSystemPrompt});
  }
  return args;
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
  const auto handle = [&](std::string text) {
    base::Result<Frame> frame = entities::json::Parse(text);
    if (frame && !frame->is_object()) {
      frame = base::Fail("json: cannot unmarshal " + std::string(entities::json::KindOf(*frame)) +
                         " into Go value of type claudecode.Frame");
    }
    if (!frame) {
      failure = frame.error().Wrap("invalid Claude JSON frame");
      return false;
    }
    const auto type = frame->find("type");
    if (type != frame->end() && *type == "control_response") {
      std::string id;
      if (const auto response = frame->find("response");
          response != frame->end() && response->is_object()) {
        if (const auto rid = response->find("request_id");
            rid != response->end() && rid->is_string()) {
          id = rid->get<std::string>();
        }
      }
      std::lock_guard lock(mu_);
      auto it = pending_.find(id);
      if (it != pending_.end() && !it->second) {
        it->second = *std::move(frame);
        changed_.notify_all();
      }
      return true;
    }
    if (!Events.TryPush(*std::move(frame))) {
      failure = base::Error("Claude event queue is full");
      return false;
    }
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
  {
    std::lock_guard lock(mu_);
    if (failure) {
      err_ = *failure;
    } else if (status != 0) {
      err_ =
          base::Error(fmt::format("Claude exited: {}; {}", ExitText(status), child_->StderrTail()));
    }
  }
  Events.Close();
  std::lock_guard lock(mu_);
  done_ = true;
  changed_.notify_all();
}

void Client::watch(const base::Context& task_ctx) {
  std::unique_lock lock(mu_);
  task_ctx.Wait(changed_, lock, [&] { return done_; });
  const bool start_ended = !done_ && start_ctx_.Done();
  lock.unlock();
  if (start_ended) Close();
}

base::Result<void> Client::Send(const Frame& frame) {
  std::string line = frame.dump(-1, ' ', false, Frame::error_handler_t::replace);
  line += '\n';
  std::lock_guard lock(write_mu_);
  return child_->Write(line);
}

base::Result<Frame> Client::Request(const base::Context& ctx, const Frame& request) {
  const std::string id = rules::ids::NewUuid();
  {
    std::lock_guard lock(mu_);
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

  Frame line = Frame::object();
  line["type"] = "control_request";
  line["request_id"] = id;
  line["request"] = request;
  if (base::Result<void> sent = Send(line); !sent) return std::unexpected(sent.error());

  std::unique_lock lock(mu_);
  auto& slot = pending_.find(id)->second;
  ctx.Wait(changed_, lock, [&] { return slot.has_value() || done_; });
  if (!slot) {
    if (done_) {
      return base::Fail(fmt::format("Claude control stream closed: {}",
                                    err_ ? err_->message() : std::string("<nil>")));
    }
    return std::unexpected(*ctx.Err());
  }
  Frame answer = *std::move(slot);
  lock.unlock();
  const Frame& response = answer["response"];
  const auto subtype = response.find("subtype");
  if (subtype != response.end() && *subtype == "success") {
    const auto inner = response.find("response");
    if (inner != response.end() && inner->is_object()) return *inner;
    return Frame::object();
  }
  const auto error = response.find("error");
  std::string text = "<nil>";
  if (error != response.end() && !error->is_null()) {
    text = error->is_string() ? error->get<std::string>()
                              : error->dump(-1, ' ', false, Frame::error_handler_t::replace);
  }
  // The CLI's text, cut as error texts cut outside values.
  const base::ValueForError cut = base::CutForError(text);
  return base::Fail("Claude control failed: " + cut.text + cut.note);
}

base::Error Client::NoThread() {
  child_->Kill();
  child_->Wait();
  std::lock_guard lock(mu_);
  err_ = base::Error("start Claude Code: no thread for its tasks");
  done_ = true;
  return *err_;
}

std::optional<base::Error> Client::Err() const {
  std::lock_guard lock(mu_);
  return err_;
}

void Client::Close() {
  std::call_once(close_once_, [this] {
    child_->Signal(SIGTERM);
    base::Context grace = base::Context(start_ctx_.shared_clock()).WithTimeout(kStopGrace);
    std::unique_lock lock(mu_);
    if (!grace.Wait(changed_, lock, [&] { return done_; })) {
      lock.unlock();
      child_->Kill();
      lock.lock();
      changed_.wait(lock, [&] { return done_; });
    }
    lock.unlock();
    child_->CloseInput();
  });
}

base::Result<std::unique_ptr<Client>> Start(const base::Context& ctx, const Options& options) {
  if (options.Path.empty() || options.Path.front() != '/') {
    return base::Fail("Claude executable must be an absolute path");
  }
  if (base::Result<std::array<std::uint8_t, 16>> uuid = rules::ids::ParseUuid(options.SessionID);
      !uuid) {
    return base::Wrap(uuid, "invalid Claude session ID");
  }
  platform::process::RunOptions version;
  version.argv = {options.Path, "--version"};
  version.unset_env = WithheldNames(options.Isolated);
  version.time_limit = kVersionTimeLimit;
  base::Result<platform::process::RunResult> run = platform::process::Run(ctx, version);
  if (!run) return base::Wrap(run, "check Claude version");
  if (!run->Succeeded()) {
    return base::Fail("check Claude version: " + ExitText(run->status));
  }
  if (!RecentEnough(run->output)) return base::Fail(std::string(kTooOld));

  std::vector<std::string> argv = Arguments(options);
  argv.insert(argv.begin(), options.Path);
  platform::process::ChildOptions child_options;
  child_options.argv = std::move(argv);
  child_options.working_dir = options.Dir;
  child_options.env = Environment(options.Isolated);
  child_options.stderr_keep = kStderrKeep;
  base::Result<std::unique_ptr<platform::process::Child>> child =
      platform::process::Child::Start(child_options);
  if (!child) return std::unexpected(child.error());

  std::unique_ptr<Client> client(new Client(ctx, *std::move(child)));
  Client* raw = client.get();
  if (!client->tasks_.TryStart([raw](const base::Context&) { raw->read(); })) {
    return std::unexpected(client->NoThread());
  }
  if (!client->tasks_.TryStart(ctx,
                               [raw](const base::Context& task_ctx) { raw->watch(task_ctx); })) {
    client->Close();
    return base::Fail("start Claude Code: no thread for its tasks");
  }
  return client;
}

}  // namespace claudecode

#include "virir/internal/utils/codexappserver/client.h"

#include <fmt/format.h>

#include <array>
#include <cstdlib>
#include <set>
#include <utility>

#include "base/go_format.h"
#include "base/text.h"
#include "platform/process/run.h"
#include "virir/internal/entities/json.h"

extern char** environ;

namespace codexappserver {
namespace {

constexpr std::string_view kInitializeParams =
    R"({"clientInfo":{"name":"direri","title":"Direri","version":"1.0.0"},)"
    R"("capabilities":{"experimentalApi":true}})";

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

namespace {

jsonrpc::Protocol AppServerProtocol() {
  jsonrpc::Protocol protocol;
  protocol.framing = kFraming;
  protocol.product = "Codex";
  protocol.server = "Codex app-server";
  protocol.frame = "Codex";
  protocol.line_too_long = "bufio.Scanner: token too long";
  protocol.max_line = kMaxLine;
  protocol.max_queued_messages = kMaxQueuedMessages;
  protocol.max_queued_bytes = kMaxQueuedBytes;
  protocol.stderr_keep = kStderrKeep;
  protocol.stop_grace = kStopGrace;
  return protocol;
}

}  // namespace

Client::Client(const base::Context& ctx) : line_(AppServerProtocol(), ctx, Events) {}

Client::~Client() = default;

base::Result<void> Client::write(const Message& message) { return line_.write(message); }

base::Result<void> Client::Call(const base::Context& ctx, std::string_view method,
                                std::string_view params, std::string* result) {
  base::Result<jsonrpc::Pending> pending = line_.Send(nullptr, method, params);
  if (!pending) return std::unexpected(pending.error());
  return pending->Wait(ctx, result);
}

std::optional<base::Error> Client::Err() const { return line_.Err(); }

void Client::Close() { line_.Close(); }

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
  std::unique_ptr<Client> client(new Client(ctx));
  if (base::Result<void> started = client->line_.Start(std::move(options)); !started) {
    return std::unexpected(started.error());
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

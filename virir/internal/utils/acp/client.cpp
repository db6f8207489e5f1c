#include "virir/internal/utils/acp/client.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <utility>

#include "base/go_format.h"
#include "base/text.h"
#include "platform/process/run.h"
#include "virir/internal/utils/acp/wire.h"

namespace acp {
namespace {

constexpr std::string_view kInitializeParams =
    R"({"protocolVersion":1,"clientInfo":{"name":"direri","title":"Direri","version":"1.0.0"},)"
    R"("clientCapabilities":{"fs":{"readTextFile":false,"writeTextFile":false},"terminal":false,)"
    R"("elicitation":{"form":{}}}})";
constexpr std::string_view kSkipPermissions = "--dangerously-skip-permissions";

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

jsonrpc::Protocol AgentProtocol() {
  jsonrpc::Protocol protocol;
  protocol.framing = kFraming;
  protocol.product = "Antigravity";
  protocol.server = "Antigravity ACP server";
  protocol.frame = "ACP";
  protocol.line_too_long = fmt::format("Antigravity wrote a line over {} bytes", kMaxLine);
  protocol.max_line = kMaxLine;
  protocol.max_queued_messages = kMaxQueuedMessages;
  protocol.max_queued_bytes = kMaxQueuedBytes;
  protocol.stderr_keep = kStderrKeep;
  protocol.stop_grace = kStopGrace;
  return protocol;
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
    return base::Fail("check Antigravity version: " + jsonrpc::ExitText(run->status));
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

Pending::Pending(Pending&& other) noexcept = default;

Pending::~Pending() = default;

base::Result<void> Pending::Wait(const base::Context& ctx, std::string* result) {
  return pending_.Wait(ctx, result);
}

Client::Client(const base::Context& ctx) : line_(AgentProtocol(), ctx, Events) {}

Client::~Client() = default;

base::Result<void> Client::write(const Message& message) { return line_.write(message); }

base::Result<void> Client::write(const base::Context& ctx, const Message& message) {
  return line_.write(ctx, message);
}

base::Result<Pending> Client::Send(std::string_view method, std::string_view params) {
  base::Result<jsonrpc::Pending> pending = line_.Send(nullptr, method, params);
  if (!pending) return std::unexpected(pending.error());
  return Pending(*std::move(pending));
}

base::Result<Pending> Client::Send(const base::Context& ctx, std::string_view method,
                                   std::string_view params) {
  base::Result<jsonrpc::Pending> pending = line_.Send(&ctx, method, params);
  if (!pending) return std::unexpected(pending.error());
  return Pending(*std::move(pending));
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

std::optional<base::Error> Client::Err() const { return line_.Err(); }

void Client::Close() { line_.Close(); }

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
  std::unique_ptr<Client> client(new Client(ctx));
  if (base::Result<void> started = client->line_.Start(std::move(options)); !started) {
    return std::unexpected(started.error());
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

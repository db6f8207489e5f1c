#include "virir/internal/agents/llms/providers/claude_cli.h"

#include <optional>
#include <utility>

#include "base/go_format.h"
#include "base/text.h"
#include "platform/process/run.h"
#include "schemas/rules/ids/uuid.h"
#include "virir/internal/agents/llms/providers/claude_cli_blocks.h"
#include "virir/internal/agents/llms/providers/claude_cli_cost.h"
#include "virir/internal/agents/llms/providers/claude_cli_stream.h"
#include "virir/internal/agents/llms/providers/claude_cli_wire.h"
#include "virir/internal/agents/llms/providers/cli_version.h"
#include "virir/internal/agents/llms/providers/errors.h"
#include "virir/internal/agents/llms/providers/openai_citations.h"
#include "virir/internal/entities/json.h"

namespace providers {
namespace {

constexpr std::string_view kNotEnabled =
    "Claude Code is not enabled. Open Direri API Keys → Claude Code → Setup";
constexpr std::string_view kCouldNotCheck = "could not check Claude Code; open Setup in Direri";
constexpr std::string_view kNotSignedIn =
    "Claude Code needs a Claude subscription sign-in; open Setup in Direri";
constexpr std::string_view kNoInput = "Claude Code requires text or an image";
constexpr std::string_view kStoppedResponding =
    "Claude Code stopped responding; next turn will rebuild the session";
constexpr std::string_view kExited =
    "Claude Code exited without a result; check sign-in and model access in Setup";

std::string ForError(std::string_view value) {
  const base::ValueForError cut = base::CutForError(value);
  return cut.text + cut.note;
}

// The first white-space separated word of `text`.
std::string_view FirstWord(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && base::IsAsciiSpace(text[begin])) ++begin;
  std::size_t end = begin;
  while (end < text.size() && !base::IsAsciiSpace(text[end])) ++end;
  return text.substr(begin, end - begin);
}

// Runs the CLI with `args` for a check; none when it could not run or failed.
std::optional<std::string> RunCheck(const base::Context& ctx, const std::string& path,
                                    std::vector<std::string> args) {
  platform::process::RunOptions options;
  options.argv = std::move(args);
  options.argv.insert(options.argv.begin(), path);
  options.env = cliEnvironment();
  options.time_limit = kClaudeCLICheckLimit;
  base::Result<platform::process::RunResult> run = platform::process::Run(ctx, options);
  if (!run || !run->Succeeded()) return std::nullopt;
  return std::move(run->output);
}

bool SignedInWithSubscription(std::string_view status) {
  base::Result<entities::json::Document> document = entities::json::Parse(status);
  if (!document || !document->is_object()) return false;
  const auto logged_in = document->find(claude_cli_wire::kLoggedIn);
  const auto method = document->find(claude_cli_wire::kAuthMethod);
  return logged_in != document->end() && logged_in->is_boolean() && logged_in->get<bool>() &&
         method != document->end() && method->is_string() &&
         method->get_ref<const std::string&>() == claude_cli_wire::kAuthMethodSubscription;
}

}  // namespace

ClaudeCLIProvider::ClaudeCLIProvider(std::string path) : CLIProvider(std::move(path)) {}

ClaudeCLIProvider::~ClaudeCLIProvider() { Close(); }

pid_t ClaudeCLIProvider::ProcessID() {
  base::Result<std::unique_lock<std::mutex>> lock = Lock();
  if (!lock || !process_) return 0;
  return process_->child->pid();
}

base::Result<void> ClaudeCLIProvider::Prepare(const base::Context& ctx,
                                              entities::LLMConversation& conversation,
                                              zeru::DocumentsService* documents,
                                              std::string_view working_directory) {
  base::Result<std::unique_lock<std::mutex>> lock = Lock();
  if (!lock) return std::unexpected(lock.error());
  Request request = NewRequest(ctx);
  base::Result<ClaudeCLILaunch> launch =
      resolveCLILaunch(request.ctx(), conversation, documents, working_directory);
  if (!launch) return std::unexpected(launch.error());
  if (launch->Key() != session_.key()) closeSession();
  return ensureSession(request.ctx(), *launch);
}

base::Result<void> ClaudeCLIProvider::Handle(
    const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
    entities::LLMConversation& conversation, zeru::DocumentsService* documents,
    const DeltaCallback& on_delta, media::Resolver* resolver, std::string_view working_directory) {
  base::Result<std::unique_lock<std::mutex>> lock = Lock();
  if (!lock) return std::unexpected(lock.error());
  Request request = NewRequest(ctx);
  const base::Context& turn_ctx = request.ctx();

  base::Result<ClaudeCLILaunch> launch =
      resolveCLILaunch(turn_ctx, conversation, documents, working_directory);
  if (!launch) return std::unexpected(launch.error());
  std::vector<Fingerprint> fingerprints = CLISessionState::Fingerprints(messages);
  if (!session_.Continues(launch->Key(), fingerprints)) closeSession();
  if (base::Result<void> started = ensureSession(turn_ctx, *launch); !started) return started;

  FailedTurnCloser closer([this] { closeSession(); });

  const entities::LLMPrompt* prompt = conversation.Prompt.get();
  const std::string prompt_text = prompt != nullptr ? prompt->Prompt : std::string();
  const entities::MultimodalContent* prompt_content =
      prompt != nullptr ? prompt->MultimodalContent.get() : nullptr;
  base::Result<nlohmann::json> blocks = session_.BuildInput(
      messages, fingerprints, prompt_text, prompt_content,
      [&](nlohmann::json& out, std::string_view text, const entities::MultimodalContent* content) {
        return cliBlocks(turn_ctx, out, text, content, resolver);
      },
      kNoInput);
  if (!blocks) return std::unexpected(blocks.error());

  std::string turn_id = rules::ids::NewUuid();
  namespace wire = claude_cli_wire;
  nlohmann::json user = {
      {wire::kType, wire::kTypeUser},
      {wire::kUUID, turn_id},
      {wire::kMessage, {{wire::kRole, wire::kTypeUser}, {wire::kContent, *std::move(blocks)}}}};
  std::string line = user.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (line.size() > kClaudeCLIMaxInput) {
    return std::unexpected(ContextWindowExceeded("Claude input exceeds 12 MiB"));
  }
  if (base::Result<void> sent =
          SendCLIInput(turn_ctx, process_->child, std::move(line), [this] { closeSession(); });
      !sent) {
    if (std::optional<base::Error> ended = turn_ctx.Err()) return std::unexpected(*ended);
    return base::Wrap(sent, "write Claude input");
  }

  const std::shared_ptr<entities::Queue<std::string>> frames = process_->channels.frames;
  claudeCLITurnReader reader(std::move(turn_id), on_delta);
  std::optional<claudeCLITurnResult> result;
  while (!result) {
    const base::Context quiet = turn_ctx.WithTimeout(kCLISilenceLimit);
    std::optional<std::string> frame = frames->Pop(quiet);
    if (!frame) {
      if (std::optional<base::Error> ended = turn_ctx.Err()) return std::unexpected(*ended);
      if (quiet.Done()) return base::Fail(std::string(kStoppedResponding));
      return base::Fail(std::string(kExited));
    }
    base::Result<std::optional<claudeCLITurnResult>> read = reader.Read(*frame);
    if (!read) return std::unexpected(read.error());
    result = *std::move(read);
  }

  auto response = std::make_shared<entities::LLMResponse>();
  response->Response = result->answer;
  response->Thinking = std::move(result->thinking);
  if (launch->web_search) response->Citations = citationsFromResponseText(result->answer);
  conversation.Response = std::move(response);

  double list_cost = result->total_cost_usd - process_->session_cost_usd;
  if (list_cost < 0) list_cost = result->total_cost_usd;
  process_->session_cost_usd = result->total_cost_usd;
  const claudeCLIUsage& usage = result->usage;
  conversation.Cost = std::make_shared<entities::LLMCost>(
      claudeCLICost(launch->model.get(), usage.input_tokens, usage.output_tokens,
                    usage.cache_read_input_tokens, usage.cache_creation_input_tokens,
                    usage.ephemeral_1h_input_tokens, usage.thinking_tokens, list_cost));
  conversation.Status = std::string(entities::kResponseStatusSuccess);

  if (result->compacted) {
    // The CLI rewrote its own context: the fingerprints no longer describe what it holds.
    closeSession();
  } else {
    session_.Succeeded(std::move(fingerprints), prompt_text, prompt_content, result->answer);
  }
  closer.Complete();
  return {};
}

base::Result<void> ClaudeCLIProvider::ensureSession(const base::Context& ctx,
                                                    const ClaudeCLILaunch& launch) {
  if (process_ && process_->channels.done.Fired()) closeSession();
  if (process_) return {};
  return start(ctx, launch);
}

base::Result<void> ClaudeCLIProvider::check(const base::Context& ctx,
                                            const ClaudeCLILaunch& launch) const {
  const base::Context checks = ctx.WithTimeout(kClaudeCLICheckLimit);
  const auto failed = [&](std::string_view text) -> base::Result<void> {
    if (std::optional<base::Error> ended = ctx.Err()) return std::unexpected(*ended);
    return base::Fail(std::string(text));
  };

  std::optional<std::string> version_output = RunCheck(checks, path(), {"--version"});
  const std::string version(version_output ? FirstWord(*version_output) : std::string_view());
  if (version.empty()) return failed(kCouldNotCheck);
  std::string required = launch.model != nullptr ? launch.model->MinimumCLIVersion : "";
  if (required.empty()) required = kClaudeCLIMinimumVersion;
  if (!CLIVersionAtLeast(version, kClaudeCLIMinimumVersion) ||
      !CLIVersionAtLeast(version, required)) {
    return base::Fail("Claude Code " + ForError(version) + " is too old (requires " +
                      ForError(required) + "); open Setup in Direri");
  }

  std::optional<std::string> status = RunCheck(checks, path(), {"auth", "status", "--json"});
  if (!status || !SignedInWithSubscription(*status)) return failed(kNotSignedIn);
  return {};
}

base::Result<void> ClaudeCLIProvider::start(const base::Context& ctx,
                                            const ClaudeCLILaunch& launch) {
  if (path().empty() || !path().starts_with('/')) return base::Fail(std::string(kNotEnabled));
  if (base::Result<void> checked = check(ctx, launch); !checked) return checked;

  platform::process::ChildOptions options;
  options.argv = claudeCLIArguments(launch);
  options.argv.insert(options.argv.begin(), path());
  options.working_dir = launch.directory;
  options.env = cliEnvironment();
  base::Result<std::unique_ptr<platform::process::Child>> child =
      platform::process::Child::Start(options);
  if (!child) return std::unexpected(child.error());

  auto process = std::make_unique<Process>();
  process->child = *std::move(child);
  base::Context::Cancellable own = base::Context().WithCancel();
  process->cancel = std::move(own.cancel);
  if (!process->reader.TryStart([child = process->child, frames = process->channels.frames,
                                 done = process->channels.done,
                                 process_ctx = std::move(own.context)](const base::Context&) {
        ReadCLIOutput(process_ctx, child, frames, done);
      })) {
    process->child->Kill();
    return base::Fail("start the Claude Code output reader: no thread could be started");
  }
  process_ = std::move(process);
  session_.set_key(launch.Key());
  return {};
}

void ClaudeCLIProvider::closeSession() {
  if (process_) {
    process_->cancel();
    process_->child->CloseInput();
    process_->child->Kill();
    process_->channels.done.Wait();
    process_.reset();
  }
  session_.Clear();
}

}  // namespace providers

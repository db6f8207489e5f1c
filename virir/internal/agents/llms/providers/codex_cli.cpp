#include "virir/internal/agents/llms/providers/codex_cli.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/go_format.h"
#include "base/task_group.h"
#include "base/text.h"
#include "virir/core/log/standard.h"
#include "virir/internal/agents/llms/providers/cli_routines.h"
#include "virir/internal/agents/llms/providers/codex_input.h"
#include "virir/internal/agents/llms/providers/codex_turn.h"
#include "virir/internal/agents/llms/providers/codex_wire.h"
#include "virir/internal/agents/llms/providers/openai_citations.h"
#include "virir/internal/agents/llms/providers/subscription_cost.h"
#include "virir/internal/entities/json.h"
#include "virir/internal/utils/codexappserver/client.h"

namespace providers {
namespace {

namespace wire = codex_wire;
using Json = nlohmann::json;

// Time limits of the calls around a turn.
constexpr std::chrono::seconds kAccountLimit{60};
constexpr std::chrono::seconds kModelListLimit{60};
constexpr std::chrono::seconds kInterruptLimit{5};

constexpr std::string_view kNotConnected =
    "Codex is not connected. Open Direri AI Providers → Codex → Set up";
constexpr std::string_view kNeedsChatGPT = "Codex needs a ChatGPT sign-in; open Set up in Direri";
constexpr std::string_view kNoInput = "Codex requires text or an image";
constexpr std::string_view kNoImageGeneration =
    "image generation isn't available through Codex; turn it off for this step";
constexpr std::string_view kUnsupportedModel =
    "is not supported when using Codex with a ChatGPT account";
constexpr std::string_view kAccountChatGPT = "chatgpt";
constexpr std::string_view kRefusal = "Direri workflows don't approve Codex actions";

std::string LowerTrimmed(std::string_view text) {
  std::string out(base::TrimSpace(text));
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string LaunchKey(const CodexLaunch& launch) {
  return cliLaunchKey({launch.model_name, launch.directory, launch.system_prompt,
                       cliFlag(launch.replace_system_prompt), launch.effort,
                       cliFlag(launch.web_search)});
}

entities::ModelParams ParamsOf(const entities::LLMConversation& conversation) {
  return conversation.Model ? conversation.Model->GetModelParams() : entities::ModelParams();
}

// The "id" of the object `member` of a call's raw result; empty when there is none.
std::string ResultID(const std::string& result, std::string_view member) {
  base::Result<entities::json::Document> document = entities::json::Parse(result);
  if (!document || !document->is_object()) return {};
  auto object = document->find(std::string(member));
  if (object == document->end() || !object->is_object()) return {};
  auto id = object->find(std::string(wire::kID));
  return id != object->end() && id->is_string() ? id->get<std::string>() : std::string();
}

// Answers a request of the server with a refusal.
void Refuse(codexappserver::Client& client, const codexappserver::Message& request) {
  codexappserver::Message answer;
  answer.ID = request.ID;
  answer.Error = codexappserver::RPCError{wire::kMethodNotFound, std::string(kRefusal)};
  // A failed write shows up as the server's end.
  [[maybe_unused]] base::Result<void> written = client.write(answer);
}

}  // namespace

base::Result<CodexLaunch> resolveCodexLaunch(const base::Context& ctx,
                                             const entities::LLMConversation& conversation,
                                             zeru::DocumentsService* documents,
                                             std::string_view working_directory) {
  base::Result<CLISystemPromptAndDirectory> prompt =
      cliSystemPromptAndDirectory(ctx, conversation, documents, working_directory);
  if (!prompt) return std::unexpected(prompt.error());
  const entities::ModelParams params = ParamsOf(conversation);
  CodexLaunch launch;
  if (conversation.Model && conversation.Model->Model) {
    launch.model = conversation.Model->Model.get();
    launch.model_name = launch.model->RawModelName;
  }
  launch.system_prompt = std::move(prompt->system_prompt);
  launch.replace_system_prompt =
      conversation.Prompt && conversation.Prompt->ReplaceDefaultSystemPrompt;
  launch.directory = std::move(prompt->directory);
  launch.effort = LowerTrimmed(params.ReasoningEffort);
  launch.web_search = params.WebSearchEnabled();
  return launch;
}

bool unsupportedCodexModel(const base::Error* error) {
  return error != nullptr && error->message().find(kUnsupportedModel) != std::string::npos;
}

CodexCLIProvider::CodexCLIProvider(std::string path) : CLIProvider(std::move(path)) {}

CodexCLIProvider::~CodexCLIProvider() { Close(); }

base::Result<void> CodexCLIProvider::Prepare(const base::Context& ctx,
                                             entities::LLMConversation& conversation,
                                             zeru::DocumentsService* documents,
                                             std::string_view working_directory) {
  base::Result<std::unique_lock<std::mutex>> lock = Lock();
  if (!lock) return std::unexpected(lock.error());
  Request request = NewRequest(ctx);
  base::Result<CodexLaunch> launch =
      resolveCodexLaunch(request.ctx(), conversation, documents, working_directory);
  if (!launch) return std::unexpected(launch.error());
  const std::string key = LaunchKey(*launch);
  return ensureSession(request.ctx(), *launch, key, key == session_.key());
}

base::Result<void> CodexCLIProvider::Handle(
    const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
    entities::LLMConversation& conversation, zeru::DocumentsService* documents,
    const DeltaCallback& on_delta, media::Resolver* resolver, std::string_view working_directory) {
  base::Result<std::unique_lock<std::mutex>> lock = Lock();
  if (!lock) return std::unexpected(lock.error());
  if (ParamsOf(conversation).UseImageGeneration) {
    return std::unexpected(base::Error(std::string(kNoImageGeneration)));
  }
  Request request = NewRequest(ctx);
  base::Result<CodexLaunch> launch =
      resolveCodexLaunch(request.ctx(), conversation, documents, working_directory);
  if (!launch) return std::unexpected(launch.error());
  const std::string requested = launch->model_name;
  if (auto substitute = substitutes_.find(requested); substitute != substitutes_.end()) {
    launch->model_name = substitute->second;
  }

  base::Result<void> done =
      turn(request.ctx(), messages, conversation, *launch, on_delta, resolver);
  if (done || !unsupportedCodexModel(&done.error()) || launch->model_name != requested) {
    return done;
  }
  base::Result<std::string> fallback = defaultModel(request.ctx(), launch->directory);
  if (!fallback) {
    core::log::Print("Codex could not read the account's default model: " +
                     fallback.error().message());
    return done;
  }
  if (fallback->empty() || *fallback == requested) return done;
  core::log::Print(
      fmt::format("Codex can't run {} on this ChatGPT plan; using the account's default {}",
                  requested, *fallback));
  substitutes_[requested] = *fallback;
  if (on_delta) {
    StreamDelta notice;
    notice.Type = StreamDeltaType::Thinking;
    notice.Text = fmt::format(
        "{} isn't available on this ChatGPT plan through Codex, so this session uses {} "
        "instead.\n\n",
        requested, *fallback);
    on_delta(notice);
  }
  launch->model_name = *fallback;
  return turn(request.ctx(), messages, conversation, *launch, on_delta, resolver);
}

base::Result<void> CodexCLIProvider::ensureSession(const base::Context& ctx,
                                                   const CodexLaunch& launch,
                                                   const std::string& key, bool fits) {
  if (!fits) closeSession();
  if (client_ && client_->Err()) closeSession();
  if (!client_) return start(ctx, launch, key);
  return {};
}

base::Result<void> CodexCLIProvider::start(const base::Context& ctx, const CodexLaunch& launch,
                                           const std::string& key) {
  if (path().empty() || path().front() != '/') {
    return std::unexpected(base::Error(std::string(kNotConnected)));
  }
  // The server lives until the session is closed, so that a cancelled turn can still be
  // interrupted on it; while it starts, the request (and with it the lifetime) can end it.
  base::Context::Cancellable session = base::Context(ctx.shared_clock()).WithCancel();
  base::Result<std::unique_ptr<codexappserver::Client>> started = [&] {
    base::Context::Registration link = ctx.OnCancel(session.cancel);
    if (ctx.Done()) session.cancel();
    return codexappserver::Start(session.context, path(), launch.directory);
  }();
  if (!started) {
    return std::unexpected(started.error().Wrap("could not start Codex; open Set up in Direri"));
  }
  std::unique_ptr<codexappserver::Client> client = *std::move(started);

  base::Result<codexappserver::Account> account =
      client->ReadAccount(ctx.WithTimeout(kAccountLimit));
  if (!account || account->Type != kAccountChatGPT) {
    client->Close();
    if (std::optional<base::Error> ended = ctx.Err()) return std::unexpected(*ended);
    return std::unexpected(base::Error(std::string(kNeedsChatGPT)));
  }

  Json params = {
      {wire::kCwd, launch.directory},
      {wire::kApprovalPolicy, wire::kApprovalNever},
      {wire::kSandbox, wire::kSandboxReadOnly},
      {wire::kEphemeral, true},
      {wire::kConfig,
       {{wire::kConfigWebSearch,
         launch.web_search ? wire::kWebSearchLive : wire::kWebSearchDisabled},
        {wire::kConfigFeatures,
         {{wire::kFeatureShellTool, false}, {wire::kFeatureUnifiedExec, false}}}}},
  };
  if (!launch.model_name.empty()) params[std::string(wire::kModel)] = launch.model_name;
  if (launch.replace_system_prompt) {
    params[std::string(wire::kBaseInstructions)] = launch.system_prompt;
  } else if (!launch.system_prompt.empty()) {
    params[std::string(wire::kDeveloperInstructions)] = launch.system_prompt;
  }
  std::string result;
  if (base::Result<void> called = client->Call(ctx, wire::kThreadStart, params.dump(), &result);
      !called) {
    client->Close();
    return called;
  }
  std::string thread_id = ResultID(result, wire::kThread);
  if (thread_id.empty()) {
    client->Close();
    return std::unexpected(base::Error("Codex did not open a thread"));
  }
  client_ = std::move(client);
  thread_id_ = std::move(thread_id);
  session_.set_key(key);
  return {};
}

base::Result<void> CodexCLIProvider::turn(const base::Context& ctx,
                                          const std::vector<entities::ChatMessage>& messages,
                                          entities::LLMConversation& conversation,
                                          const CodexLaunch& launch, const DeltaCallback& on_delta,
                                          media::Resolver* resolver) {
  std::vector<Fingerprint> fingerprints = CLISessionState::Fingerprints(messages);
  const std::string key = LaunchKey(launch);
  if (base::Result<void> session =
          ensureSession(ctx, launch, key, session_.Continues(key, fingerprints));
      !session) {
    return session;
  }
  FailedTurnCloser closer([this] { closeSession(); });

  const entities::LLMPrompt* prompt = conversation.Prompt.get();
  const std::string prompt_text = prompt != nullptr ? prompt->Prompt : std::string();
  const entities::MultimodalContent* prompt_content =
      prompt != nullptr ? prompt->MultimodalContent.get() : nullptr;
  const CLIBlockConverter convert = [&](Json& items, std::string_view text,
                                        const entities::MultimodalContent* content) {
    return codexInput(ctx, items, text, content, resolver);
  };
  base::Result<Json> input =
      session_.BuildInput(messages, fingerprints, prompt_text, prompt_content, convert, kNoInput);
  if (!input) return std::unexpected(input.error());

  std::string answer;
  if (base::Result<void> ran = runTurn(ctx, input->dump(), conversation, launch, on_delta, answer);
      !ran) {
    return ran;
  }
  session_.Succeeded(std::move(fingerprints), prompt_text, prompt_content, answer);
  closer.Complete();
  return {};
}

base::Result<void> CodexCLIProvider::runTurn(const base::Context& ctx, const std::string& input,
                                             entities::LLMConversation& conversation,
                                             const CodexLaunch& launch,
                                             const DeltaCallback& on_delta, std::string& answer) {
  std::string params = "{" + base::JsonQuote(wire::kThreadID) + ":" + base::JsonQuote(thread_id_) +
                       "," + base::JsonQuote(wire::kInput) + ":" + input + "," +
                       base::JsonQuote(wire::kSummary) + ":" + base::JsonQuote(wire::kSummaryAuto);
  if (!launch.effort.empty()) {
    params += "," + base::JsonQuote(wire::kEffort) + ":" + base::JsonQuote(launch.effort);
  }
  params += "}";
  std::string result;
  if (base::Result<void> called = client_->Call(ctx, wire::kTurnStart, params, &result); !called) {
    return called;
  }
  const std::string turn_id = ResultID(result, wire::kTurn);
  if (turn_id.empty()) return std::unexpected(base::Error("Codex did not start a turn"));

  CodexTurnReader reader(thread_id_, turn_id, on_delta);
  while (true) {
    std::optional<codexappserver::Message> message =
        client_->Events.Pop(ctx.WithTimeout(kCLISilenceLimit));
    if (!message) {
      if (std::optional<base::Error> ended = ctx.Err()) {
        const std::string interrupt =
            "{" + base::JsonQuote(wire::kThreadID) + ":" + base::JsonQuote(thread_id_) + "," +
            base::JsonQuote(wire::kTurnID) + ":" + base::JsonQuote(turn_id) + "}";
        [[maybe_unused]] base::Result<void> interrupted =
            client_->Call(base::Context(ctx.shared_clock()).WithTimeout(kInterruptLimit),
                          wire::kTurnInterrupt, interrupt);
        return std::unexpected(*ended);
      }
      if (client_->Events.Closed()) {
        std::optional<base::Error> why = client_->Err();
        const base::ValueForError cut = base::CutForError(why ? why->message() : "<nil>");
        return std::unexpected(base::Error(
            "Codex exited without a result; check its sign-in in Direri Set up: " + cut.text +
            cut.note));
      }
      return std::unexpected(
          base::Error("Codex stopped responding; next turn will start a new thread"));
    }
    if (message->IsRequest()) {
      Refuse(*client_, *message);
      continue;
    }
    std::optional<base::Result<void>> outcome = reader.Apply(message->Method, message->Params);
    if (!outcome) continue;
    if (!*outcome) return std::move(*outcome);
    break;
  }

  auto response = std::make_shared<entities::LLMResponse>();
  response->Response = reader.answer();
  response->Thinking = reader.thinking();
  if (launch.web_search) response->Citations = citationsFromResponseText(reader.answer());
  conversation.Response = std::move(response);
  const codexTokens& tokens = reader.tokens();
  conversation.Cost = std::make_shared<entities::LLMCost>(
      subscriptionTurnCost(launch.model, tokens.cachedInputTokens, tokens.inputTokens,
                           tokens.outputTokens, tokens.reasoningOutputTokens));
  conversation.Status = std::string(entities::kResponseStatusSuccess);
  answer = reader.answer();
  return {};
}

base::Result<std::string> CodexCLIProvider::defaultModel(const base::Context& ctx,
                                                         const std::string& directory) {
  base::Result<std::unique_ptr<codexappserver::Client>> started =
      codexappserver::Start(ctx, path(), directory);
  if (!started) return std::unexpected(started.error());
  std::unique_ptr<codexappserver::Client> client = *std::move(started);
  base::TaskGroup drain{base::Context(ctx.shared_clock())};
  codexappserver::Client* raw = client.get();
  if (!drain.TryStart([raw](const base::Context&) { DrainEvents(raw->Events); })) {
    client->Close();
    return std::unexpected(base::Error("Codex model list: no thread to read the server"));
  }
  base::Result<std::vector<codexappserver::Model>> models =
      client->Models(ctx.WithTimeout(kModelListLimit));
  client->Close();
  drain.Wait();
  if (!models) return std::unexpected(models.error());
  for (const codexappserver::Model& model : *models) {
    if (model.IsDefault) return model.Model.empty() ? model.ID : model.Model;
  }
  return std::string();
}

void CodexCLIProvider::closeSession() {
  if (client_) client_->Close();
  client_.reset();
  thread_id_.clear();
  session_.Clear();
}

}  // namespace providers

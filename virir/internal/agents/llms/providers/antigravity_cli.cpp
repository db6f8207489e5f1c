#include "virir/internal/agents/llms/providers/antigravity_cli.h"

#include <fmt/format.h>

#include <chrono>

#include "base/text.h"
#include "virir/internal/agents/llms/providers/antigravity_prompt.h"
#include "virir/internal/agents/llms/providers/cli_routines.h"
#include "virir/internal/agents/llms/providers/openai_citations.h"
#include "virir/internal/agents/llms/providers/subscription_cost.h"
#include "virir/internal/utils/acp/client.h"
#include "virir/internal/utils/acp/wire.h"

namespace providers {
namespace {

// The time limit of opening and configuring a session.
constexpr std::chrono::seconds kSessionSetupLimit{60};
constexpr std::string_view kModelOption = "model";
constexpr std::string_view kThoughtLevelOption = "thought_level";

}  // namespace

AntigravityCLIProvider::AntigravityCLIProvider(std::string path) : CLIProvider(std::move(path)) {}

AntigravityCLIProvider::~AntigravityCLIProvider() { Close(); }

void AntigravityCLIProvider::closeSession() {
  if (client_) client_->Close();
  client_.reset();
  session_id_.clear();
  session_.Clear();
}

base::Result<void> AntigravityCLIProvider::start(const base::Context& ctx,
                                                 const AntigravityLaunch& launch) {
  if (path().empty() || path().front() != '/') {
    return base::Fail(
        "Antigravity is not connected. Open Direri AI Providers → Antigravity → Set up");
  }
  // The CLI starts under a context of its own that the request and the lifetime cancel only
  // while it starts; afterwards closeSession stops it, so that a turn ended by Close still
  // tells the CLI to cancel its prompt before the CLI is stopped.
  base::Result<std::unique_ptr<acp::Client>> started = [&] {
    base::Context::Cancellable starting = base::Context(life().shared_clock()).WithCancel();
    const base::Context::Registration by_request = ctx.OnCancel(starting.cancel);
    const base::Context::Registration by_close = life().OnCancel(starting.cancel);
    if (ctx.Done() || life().Done()) starting.cancel();
    return acp::Start(starting.context, path(), launch.directory, false);
  }();
  if (!started) return base::Wrap(started, "could not start Antigravity; open Set up in Direri");
  std::unique_ptr<acp::Client> client = *std::move(started);
  const base::Context setup = ctx.WithTimeout(kSessionSetupLimit);
  const auto fail = [&](base::Error error) -> base::Result<void> {
    client->Close();
    return std::unexpected(std::move(error));
  };

  if (!client->initialized().Capabilities.AppendSystemPrompt) {
    return fail(base::Error(
        "this Antigravity version does not accept system prompts; update agy in Direri Set up"));
  }
  base::Result<acp::Session> session =
      client->NewSession(setup, launch.directory, launch.SessionSystemPrompt());
  if (!session) {
    return fail(session.error().Wrap("Antigravity needs a Google sign-in; open Set up in Direri"));
  }
  std::vector<acp::ConfigOption>& options = session->ConfigOptions;

  std::string wanted = launch.model_name;
  std::string substitution;
  const acp::ConfigOption* model = acp::FindConfigOption(options, kModelOption);
  if (model != nullptr && !model->Offers(wanted) && model->Offers(kAntigravityFallbackModel)) {
    substitution = fmt::format(
        "{} isn't available on this Google account's plan, so this session uses {} "
        "instead.\n\n",
        wanted, kAntigravityFallbackModel);
    wanted = std::string(kAntigravityFallbackModel);
  }
  if (model == nullptr || !model->Offers(wanted)) {
    return fail(
        base::Error(fmt::format("Antigravity does not offer {} on this Google account", wanted)));
  }
  if (model->CurrentValue != wanted) {
    base::Result<std::vector<acp::ConfigOption>> changed =
        client->SetConfigOption(setup, session->SessionID, kModelOption, wanted);
    if (!changed) return fail(changed.error());
    options = *std::move(changed);
  }

  if (!launch.thinking_level.empty()) {
    const acp::ConfigOption* level = acp::FindConfigOption(options, kThoughtLevelOption);
    if (level != nullptr && level->Offers(launch.thinking_level) &&
        level->CurrentValue != launch.thinking_level) {
      base::Result<std::vector<acp::ConfigOption>> changed = client->SetConfigOption(
          setup, session->SessionID, kThoughtLevelOption, launch.thinking_level);
      if (!changed) return fail(changed.error());
    }
  }

  client_ = std::move(client);
  session_id_ = std::move(session->SessionID);
  substitution_ = std::move(substitution);
  session_.set_key(launch.Key());
  return {};
}

base::Result<void> AntigravityCLIProvider::ensureSession(const base::Context& ctx,
                                                         const AntigravityLaunch& launch) {
  if (client_ && client_->Err()) closeSession();
  if (client_) return {};
  return start(ctx, launch);
}

base::Result<void> AntigravityCLIProvider::Prepare(const base::Context& ctx,
                                                   entities::LLMConversation& conversation,
                                                   zeru::DocumentsService* documents,
                                                   std::string_view working_directory) {
  base::Result<std::unique_lock<std::mutex>> lock = Lock();
  if (!lock) return std::unexpected(lock.error());
  base::Result<AntigravityLaunch> launch =
      resolveAntigravityLaunch(ctx, conversation, documents, working_directory);
  if (!launch) return std::unexpected(launch.error());
  if (launch->Key() != session_.key()) closeSession();
  return ensureSession(ctx, *launch);
}

base::Result<void> AntigravityCLIProvider::Handle(
    const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
    entities::LLMConversation& conversation, zeru::DocumentsService* documents,
    const DeltaCallback& on_delta, media::Resolver* resolver, std::string_view working_directory) {
  base::Result<std::unique_lock<std::mutex>> lock = Lock();
  if (!lock) return std::unexpected(lock.error());
  const Request request = NewRequest(ctx);
  const base::Context& turn_ctx = request.ctx();

  base::Result<AntigravityLaunch> launch =
      resolveAntigravityLaunch(turn_ctx, conversation, documents, working_directory);
  if (!launch) return std::unexpected(launch.error());
  std::vector<Fingerprint> fingerprints = CLISessionState::Fingerprints(messages);
  if (!session_.Continues(launch->Key(), fingerprints)) closeSession();
  if (base::Result<void> running = ensureSession(turn_ctx, *launch); !running) return running;
  FailedTurnCloser closer([this] { closeSession(); });

  if (!substitution_.empty() && on_delta) {
    on_delta(StreamDelta{StreamDeltaType::Thinking, substitution_, nullptr});
  }
  substitution_.clear();

  const entities::LLMPrompt* prompt = conversation.Prompt.get();
  const std::string prompt_text = prompt != nullptr ? prompt->Prompt : std::string();
  const entities::MultimodalContent* prompt_content =
      prompt != nullptr ? prompt->MultimodalContent.get() : nullptr;
  base::Result<nlohmann::json> input = session_.BuildInput(
      messages, fingerprints, prompt_text, prompt_content,
      [&](nlohmann::json& blocks, std::string_view text,
          const entities::MultimodalContent* content) {
        return appendAntigravityBlocks(turn_ctx, blocks, text, content, resolver);
      },
      "Antigravity requires text or an image");
  if (!input) return std::unexpected(input.error());

  base::Result<AntigravityPromptOutcome> outcome =
      antigravityPrompt(turn_ctx, *client_, session_id_, *input, on_delta);
  if (!outcome) return std::unexpected(outcome.error());
  if (base::TrimSpace(outcome->answer).empty() && outcome->declined) {
    const nlohmann::json retry = nlohmann::json::array(
        {{{acp::wire::kType, acp::wire::kBlockText}, {acp::wire::kText, kAntigravityRetryPrompt}}});
    base::Result<AntigravityPromptOutcome> again =
        antigravityPrompt(turn_ctx, *client_, session_id_, retry, on_delta);
    if (!again) return std::unexpected(again.error());
    outcome->answer = std::move(again->answer);
    outcome->thinking += again->thinking;
    outcome->usage += again->usage;
  }

  auto response = std::make_shared<entities::LLMResponse>();
  response->Response = outcome->answer;
  response->Thinking = outcome->thinking;
  if (launch->web_search) response->Citations = citationsFromResponseText(outcome->answer);
  conversation.Response = std::move(response);
  const antigravityUsage& usage = outcome->usage;
  conversation.Cost = std::make_shared<entities::LLMCost>(
      subscriptionTurnCost(launch->model, usage.cachedReadTokens, usage.inputTokens,
                           usage.outputTokens, usage.thoughtTokens));
  conversation.Status = std::string(entities::kResponseStatusSuccess);
  session_.Succeeded(std::move(fingerprints), prompt_text, prompt_content, outcome->answer);
  closer.Complete();
  return {};
}

}  // namespace providers

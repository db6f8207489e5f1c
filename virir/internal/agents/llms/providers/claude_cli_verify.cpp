#include "virir/internal/agents/llms/providers/claude_cli_verify.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "schemas/rules/ids/uuid.h"
#include "virir/internal/agents/llms/providers/claude_cli.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/model.h"

namespace providers {
namespace {

constexpr std::string_view kModel = "haiku";

base::Result<std::string> HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return base::Fail("$HOME is not defined");
  return std::string(home);
}

entities::LLMConversation Turn(std::string prompt_text) {
  entities::LLMConversation conversation;
  auto prompt = std::make_shared<entities::LLMPrompt>();
  prompt->Prompt = std::move(prompt_text);
  prompt->SystemPromptContent = "Follow the user precisely.";
  conversation.Prompt = std::move(prompt);
  auto model = std::make_shared<entities::LLMModel>();
  model->Model = std::make_shared<entities::Model>();
  model->Model->Provider = std::string(entities::kProviderClaudeCLI);
  model->Model->RawModelName = std::string(kModel);
  model->AnthropicMetadata = std::make_shared<entities::AnthropicModelMetadata>();
  model->AnthropicMetadata->CredentialSource = entities::kCredentialSourceSubscription;
  model->AnthropicMetadata->RawModelName = std::string(kModel);
  model->AnthropicMetadata->ReasoningEffort = "low";
  conversation.Model = std::move(model);
  return conversation;
}

entities::ChatMessage Message(std::string role, std::string content) {
  entities::ChatMessage message;
  message.Role = std::move(role);
  message.Content = std::move(content);
  return message;
}

}  // namespace

base::Result<void> VerifyClaudeCLI(const base::Context& ctx, std::string_view path) {
  base::Result<std::string> home = HomeDirectory();
  if (!home) return std::unexpected(home.error());
  ClaudeCLIProvider provider{std::string(path)};
  struct Closer {
    ClaudeCLIProvider& provider;
    ~Closer() { provider.Close(); }
  } closer{provider};

  const std::string code = rules::ids::NewUuid();
  entities::LLMConversation first =
      Turn("Remember this code for my next message: " + code + ". Reply OK.");
  if (base::Result<void> turn = provider.Handle(ctx, {}, first, nullptr, nullptr, nullptr, *home);
      !turn) {
    return turn;
  }
  const pid_t process = provider.ProcessID();
  const std::vector<entities::ChatMessage> messages = {
      Message("user", first.Prompt->Prompt),
      Message("virir", first.Response ? first.Response->Response : std::string())};

  entities::LLMConversation second =
      Turn("What code did I ask you to remember? Reply only with the code.");
  if (base::Result<void> turn =
          provider.Handle(ctx, messages, second, nullptr, nullptr, nullptr, *home);
      !turn) {
    return turn;
  }
  if (provider.ProcessID() != process || !second.Response ||
      second.Response->Response.find(code) == std::string::npos) {
    return base::Fail("Claude warm-session verification failed; update Claude Code and retry");
  }
  return {};
}

}  // namespace providers

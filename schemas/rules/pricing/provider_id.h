#pragma once

#include <string_view>

#include "models/v1/models_types.pb.h"

namespace rules::pricing {

// The agent's provider ids, and the ids of the back-ends that run a settings record.
inline constexpr std::string_view kOpenAIId = "openai";
inline constexpr std::string_view kAnthropicId = "anthropic";
inline constexpr std::string_view kGoogleId = "google";
inline constexpr std::string_view kXaiId = "xai";
inline constexpr std::string_view kGroqId = "groq";
inline constexpr std::string_view kDeepSeekId = "deepseek";
inline constexpr std::string_view kFireworksId = "fireworks";
inline constexpr std::string_view kOllamaId = "ollama";
inline constexpr std::string_view kOpenRouterId = "openrouter";
inline constexpr std::string_view kClaudeCliId = "claude-cli";
inline constexpr std::string_view kCodexCliId = "codex-cli";
inline constexpr std::string_view kAntigravityCliId = "antigravity-cli";

// The agent's id of a catalogue provider ("openai" ... "claude-cli"); empty for unspecified,
// for Llama (which neither program produces) and for numbers the schema does not name.
std::string_view AgentProviderId(int provider);

// The provider of an agent record's provider or back-end id: the provider ids by the table
// above, "codex-cli" as OpenAI and "antigravity-cli" as Google; any other id (compared exactly)
// is unspecified.
models::v1::ModelProvider ProviderFromAgentId(std::string_view id);

// The provider filter of a model listing that names `id`: the ten provider ids select their
// provider; the empty id, the back-end ids "codex-cli" and "antigravity-cli" and any other word
// ask for every provider (unspecified).
models::v1::ModelProvider ModelListingProvider(std::string_view id);

// The provider as the desktop application keeps it: Llama and numbers the schema does not name
// become unspecified.
models::v1::ModelProvider DesktopProvider(int provider);

// How a credential source is shown to the user: "API key", "Subscription"; empty otherwise.
std::string_view CredentialSourceLabel(int credential_source);

}  // namespace rules::pricing

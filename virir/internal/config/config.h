#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "virir/internal/config/stdin_payload.h"

namespace config {

// The address of a local Ollama server: plain HTTP on the loopback host, port 11434.
inline constexpr std::string_view kDefaultOllamaBaseURL = "http://localhost:11434";

// The launch configuration, built a single time from the launch payload and the environment and
// read by every part of a session. The records it shares with the payload are owned by it for
// the life of the process.
struct Config {
  std::string ClaudeCLIPath;
  std::string CodexCLIPath;
  std::string AntigravityCLIPath;
  std::string PiCLIPath;
  std::string PrimeVirirCLIPath;

  // The payload's keys as given (not trimmed).
  std::string GeminiAPIKey;
  std::string AnthropicAPIKey;
  std::string OpenAIAPIKey;
  std::string GrokAPIKey;
  std::string GroqAPIKey;
  std::string DeepSeekAPIKey;
  std::string FireworksAPIKey;

  std::string OpenRouterAPIKey;         // trimmed; OPENROUTER_API_KEY when empty
  std::string OpenRouterManagementKey;  // trimmed
  std::string OllamaBaseURL;            // OLLAMA_BASE_URL, trimmed, or kDefaultOllamaBaseURL
  std::string ElevenLabsAPIKey;         // trimmed; ELEVENLABS_API_KEY when empty
  std::string DudoZuzuAPIKey;           // trimmed; DUDOZUZU_API_KEY when empty

  std::shared_ptr<OpenAIChatGPTOAuthCredentials> OpenAIChatGPTOAuth;
  std::shared_ptr<GeminiOAuthCredentials> GeminiOAuth;

  std::string ZeruAccessToken;
  std::string ZeruEnvironment;
  std::string ZeruServiceName;
  std::string ZeruUserID;
  std::string ClientBuild;

  std::string HistoryID;
  std::shared_ptr<config::CodingThreadLaunch> CodingThreadLaunch;
  std::shared_ptr<config::WorkflowSessionMetadata> WorkflowSessionMetadata;
  std::shared_ptr<config::ForkOrigin> ForkOrigin;
  bool ResumeWorkflow = false;
  std::vector<RepoPath> DefaultRepoPaths;
  std::string WorkstationUse;  // not parsed here

  // Whether the provider with this id (exact, case-sensitive) can be used: "openai",
  // "anthropic", "gemini", "deepseek", "grok", "groq", "fireworks", "openrouter", "elevenlabs",
  // "ollama" (always), "claude-cli", "codex-cli", "antigravity-cli".
  bool HasAPIKey(std::string_view provider) const;

  // The usable provider ids in a fixed order; "ollama" is always among them.
  std::vector<std::string> AvailableProviders() const;
};

// Builds the configuration from a payload and the environment, and sets ACCESS_TOKEN and
// DIRERI_ENVIRONMENT (even when empty) for the process and every child it starts; a failure to
// set either is logged. Must run before any other thread exists: setting the environment is not
// safe while another thread may read it.
Config ConfigFromStdinPayload(const StdinPayload& payload);

}  // namespace config

#include "virir/internal/config/config.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/posix/errno_error.h"
#include "base/text.h"
#include "virir/core/log/standard.h"

namespace config {
namespace {

std::string Trimmed(std::string_view text) { return std::string(base::TrimSpace(text)); }

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The payload's key trimmed, or the environment variable `name` trimmed when that is empty.
std::string KeyWithFallback(std::string_view key, const char* name) {
  std::string value = Trimmed(key);
  if (value.empty()) value = Trimmed(Env(name));
  return value;
}

void Export(const char* name, const std::string& value, std::string_view failure) {
  if (::setenv(name, value.c_str(), 1) != 0) {
    core::log::Print(std::string(failure) + base::posix::ErrnoText(errno));
  }
}

}  // namespace

bool Config::HasAPIKey(std::string_view provider) const {
  if (provider == "openai") {
    return !OpenAIAPIKey.empty() || (OpenAIChatGPTOAuth && OpenAIChatGPTOAuth->IsConfigured());
  }
  if (provider == "anthropic") return !AnthropicAPIKey.empty();
  if (provider == "gemini") {
    return !GeminiAPIKey.empty() || (GeminiOAuth && GeminiOAuth->IsConfigured());
  }
  if (provider == "deepseek") return !DeepSeekAPIKey.empty();
  if (provider == "grok") return !GrokAPIKey.empty();
  if (provider == "groq") return !GroqAPIKey.empty();
  if (provider == "fireworks") return !FireworksAPIKey.empty();
  if (provider == "openrouter") return !OpenRouterAPIKey.empty();
  if (provider == "elevenlabs") return !ElevenLabsAPIKey.empty();
  if (provider == "ollama") return true;
  if (provider == "claude-cli") return !ClaudeCLIPath.empty();
  if (provider == "codex-cli") return !CodexCLIPath.empty();
  if (provider == "antigravity-cli") return !AntigravityCLIPath.empty();
  return false;
}

std::vector<std::string> Config::AvailableProviders() const {
  static constexpr std::string_view kOrder[] = {
      "openai", "claude-cli", "codex-cli", "antigravity-cli", "anthropic", "gemini",    "deepseek",
      "grok",   "groq",       "fireworks", "openrouter",      "ollama",    "elevenlabs"};
  std::vector<std::string> providers;
  for (const std::string_view provider : kOrder) {
    if (HasAPIKey(provider)) providers.emplace_back(provider);
  }
  return providers;
}

Config ConfigFromStdinPayload(const StdinPayload& payload) {
  Config config;
  config.OllamaBaseURL = Trimmed(Env("OLLAMA_BASE_URL"));
  if (config.OllamaBaseURL.empty()) config.OllamaBaseURL = kDefaultOllamaBaseURL;

  const StdinKeys& keys = payload.APIKeys;
  config.GeminiAPIKey = keys.Gemini;
  config.AnthropicAPIKey = keys.Anthropic;
  config.OpenAIAPIKey = keys.OpenAI;
  config.GrokAPIKey = keys.Grok;
  config.GroqAPIKey = keys.Groq;
  config.DeepSeekAPIKey = keys.DeepSeek;
  config.FireworksAPIKey = keys.Fireworks;
  config.OpenRouterManagementKey = Trimmed(keys.OpenRouterManagementKey);
  config.OpenRouterAPIKey = KeyWithFallback(keys.OpenRouter, "OPENROUTER_API_KEY");
  config.ElevenLabsAPIKey = KeyWithFallback(keys.ElevenLabs, "ELEVENLABS_API_KEY");
  config.DudoZuzuAPIKey = KeyWithFallback(keys.DudoZuzu, "DUDOZUZU_API_KEY");

  config.ClaudeCLIPath = payload.ClaudeCLIPath;
  config.CodexCLIPath = payload.CodexCLIPath;
  config.AntigravityCLIPath = payload.AntigravityCLIPath;
  config.PiCLIPath = payload.PiCLIPath;
  config.PrimeVirirCLIPath = payload.PrimeVirirCLIPath;

  config.OpenAIChatGPTOAuth = payload.OpenAIChatGPTOAuth;
  config.GeminiOAuth = payload.GeminiOAuth;

  config.ZeruAccessToken = payload.AccessToken;
  config.ZeruEnvironment = payload.Env;
  Export("ACCESS_TOKEN", config.ZeruAccessToken,
         "Failed to expose access token to child processes: ");
  Export("DIRERI_ENVIRONMENT", config.ZeruEnvironment,
         "Failed to expose Zeru environment to child processes: ");

  config.HistoryID = payload.HistoryID;
  config.CodingThreadLaunch = payload.CodingThreadLaunch;
  config.WorkflowSessionMetadata = payload.WorkflowSessionMetadata;
  config.ForkOrigin = payload.ForkOrigin;
  config.ResumeWorkflow = payload.ResumeWorkflow;
  config.DefaultRepoPaths = payload.DefaultRepoPaths;
  config.WorkstationUse = payload.WorkstationUse;
  config.ZeruUserID = payload.UserID;
  config.ZeruServiceName = payload.ServiceName;
  config.ClientBuild = payload.ClientBuild;
  return config;
}

}  // namespace config

#pragma once

// The user's API keys for the key-based model providers, as one record.

#include <string>

namespace api {

// A plain value; an empty string means no key. "grok" names xAI and "gemini" names Google.
struct ProviderAPIKeys {
  std::string OpenAI;
  std::string Anthropic;
  std::string Google;
  std::string XAI;
  std::string Groq;
  std::string DeepSeek;
  std::string Fireworks;
  std::string OpenRouter;

  friend bool operator==(const ProviderAPIKeys&, const ProviderAPIKeys&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("openai", s.OpenAI);
    v("anthropic", s.Anthropic);
    v("google", s.Google);
    v("xai", s.XAI);
    v("groq", s.Groq);
    v("deepseek", s.DeepSeek);
    v("fireworks", s.Fireworks);
    v("openrouter", s.OpenRouter);
  }
};

}  // namespace api

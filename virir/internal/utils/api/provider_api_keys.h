#pragma once

// The user's API keys for the key-based model providers, as one record.

#include <string>
#include <string_view>

#include "base/error.h"

namespace api {

// "grok" names xAI and "gemini" names Google: the name trimmed and lower-cased, then those two
// replaced by "xai" and "google"; any other name stays in its trimmed, lower-cased form.
std::string normalizeProviderName(std::string_view provider);

// A plain value; an empty string means no key. Not safe to change from several threads at once.
struct ProviderAPIKeys {
  std::string OpenAI;
  std::string Anthropic;
  std::string Google;
  std::string XAI;
  std::string Groq;
  std::string DeepSeek;
  std::string Fireworks;
  std::string OpenRouter;

  // The trimmed key of the provider (any name normalizeProviderName knows), or "".
  std::string KeyForProvider(std::string_view provider) const;
  // Stores the trimmed key in the provider's field. An empty key changes nothing and succeeds
  // whatever the name; an unknown name with a key fails with "unsupported provider: %s" (the
  // name as passed).
  base::Result<void> SetProviderKey(std::string_view provider, std::string_view key);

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

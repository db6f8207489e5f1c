#include <gtest/gtest.h>

#include "virir/internal/entities/model.h"

namespace entities {
namespace {

Ref<Model> CatalogueModel(std::string provider, std::string raw_model_name) {
  auto model = std::make_shared<Model>();
  model->Provider = std::move(provider);
  model->RawModelName = std::move(raw_model_name);
  return model;
}

TEST(ModelParams, ProviderOfEachSettingsRecord) {
  const auto anthropic = [](std::int32_t source, std::string name) {
    AnthropicModelMetadata metadata;
    metadata.CredentialSource = source;
    metadata.RawModelName = std::move(name);
    return metadata.GetModelParams();
  };
  const struct {
    std::string_view name;
    ModelParams params;
    std::string_view provider;
  } cases[] = {
      {"anthropic, no source, claude-cli/ name", anthropic(0, "claude-cli/sonnet"), "claude-cli"},
      {"anthropic, api source, claude-cli/ name", anthropic(1, "claude-cli/sonnet"), "anthropic"},
      {"anthropic, subscription", anthropic(2, "claude-sonnet"), "claude-cli"},
      {"anthropic named exactly claude-cli", anthropic(0, "claude-cli"), "anthropic"},
      {"anthropic, unknown source", anthropic(7, "claude-cli/sonnet"), "anthropic"},
      {"openai subscription",
       [] {
         OpenAIModelMetadata m;
         m.CredentialSource = 2;
         return m.GetModelParams();
       }(),
       "codex-cli"},
      {"openai api", OpenAIModelMetadata{}.GetModelParams(), "openai"},
      {"gemini subscription",
       [] {
         GeminiModelMetadata m;
         m.CredentialSource = 2;
         return m.GetModelParams();
       }(),
       "antigravity-cli"},
      {"gemini", GeminiModelMetadata{}.GetModelParams(), "google"},
      {"grok", GrokModelMetadata{}.GetModelParams(), "xai"},
      {"groq", GroqModelMetadata{}.GetModelParams(), "groq"},
      {"deepseek", DeepSeekModelMetadata{}.GetModelParams(), "deepseek"},
      {"fireworks", FireworksModelMetadata{}.GetModelParams(), "fireworks"},
      {"openrouter", OpenRouterModelMetadata{}.GetModelParams(), "openrouter"},
      {"ollama", OllamaModelMetadata{}.GetModelParams(), "ollama"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.params.Provider, c.provider) << c.name;
  // The name keeps its prefix.
  EXPECT_EQ(anthropic(0, "claude-cli/sonnet").RawModelName, "claude-cli/sonnet");
}

TEST(ModelParams, CopiesOnlyTheFieldsOfTheRecord) {
  GeminiModelMetadata gemini;
  gemini.RawModelName = "gemini-3";
  gemini.Temperature = 0.5f;
  gemini.ThinkingLevel = "high";
  gemini.AspectRatio = "16:9";
  gemini.ImageSize = "2K";
  gemini.UseWebSearch = true;
  gemini.WebSearchInstructionDocID = "doc";
  ModelParams want;
  want.Provider = "google";
  want.RawModelName = "gemini-3";
  want.Temperature = 0.5f;
  want.ThinkingLevel = "high";
  want.UseWebSearch = true;
  want.WebSearchInstructionDocID = "doc";
  EXPECT_EQ(gemini.GetModelParams(), want);

  OllamaModelMetadata ollama;
  ollama.RawModelName = "llama";
  ollama.ContextSize = 8192;
  ollama.MaxOutputTokens = 100;
  ModelParams ollama_want;
  ollama_want.Provider = "ollama";
  ollama_want.RawModelName = "llama";
  EXPECT_EQ(ollama.GetModelParams(), ollama_want);
}

TEST(LLMModel, ParamsFollowCatalogueAndSettings) {
  LLMModel claude_cli;
  claude_cli.Model = CatalogueModel("claude-cli", "sonnet");
  claude_cli.OpenAIMetadata = std::make_shared<OpenAIModelMetadata>();
  const ModelParams cli = claude_cli.GetModelParams();
  EXPECT_EQ(cli.Provider, "claude-cli");
  EXPECT_EQ(cli.CredentialSource, kCredentialSourceSubscription);
  EXPECT_EQ(cli.RawModelName, "sonnet");

  LLMModel first_wins;
  first_wins.GroqMetadata = std::make_shared<GroqModelMetadata>();
  first_wins.AnthropicMetadata = std::make_shared<AnthropicModelMetadata>();
  EXPECT_EQ(first_wins.GetModelParams().Provider, "anthropic");

  LLMModel ollama;
  ollama.Model = CatalogueModel("ollama", "qwen");
  EXPECT_EQ(ollama.GetModelParams().Provider, "ollama");
  EXPECT_EQ(ollama.GetModelParams().RawModelName, "qwen");

  LLMModel openai_without_settings;
  openai_without_settings.Model = CatalogueModel("openai", "gpt");
  EXPECT_EQ(openai_without_settings.GetModelParams(), ModelParams{});
}

TEST(ModelParams, SelectsModelAfterNormalising) {
  const auto params = [](std::string provider, std::string name) {
    ModelParams p;
    p.Provider = std::move(provider);
    p.RawModelName = std::move(name);
    return p;
  };
  EXPECT_TRUE(params("codex-cli", "gpt-5").SelectsModel(*CatalogueModel("openai", "gpt-5")));
  EXPECT_TRUE(params("", "gpt-5").SelectsModel(*CatalogueModel("groq", "gpt-5")));
  EXPECT_TRUE(
      params("claude-cli", "claude-cli/opus").SelectsModel(*CatalogueModel("anthropic", "opus")));
  EXPECT_TRUE(params("antigravity-cli", "g").SelectsModel(*CatalogueModel("google", "g")));
  EXPECT_FALSE(params("openai", "gpt-5").SelectsModel(*CatalogueModel("anthropic", "gpt-5")));
  EXPECT_FALSE(params("openai", "GPT-5").SelectsModel(*CatalogueModel("openai", "gpt-5")));
  // Only Anthropic names lose the prefix.
  EXPECT_FALSE(params("openai", "claude-cli/x").SelectsModel(*CatalogueModel("openai", "x")));
}

TEST(ModelParams, WebSearchOnlyForBackendsThatOfferIt) {
  for (std::string_view provider : {"openai", "claude-cli", "codex-cli", "antigravity-cli"}) {
    ModelParams p;
    p.Provider = std::string(provider);
    p.UseWebSearch = true;
    EXPECT_TRUE(p.WebSearchEnabled()) << provider;
    p.UseWebSearch = false;
    EXPECT_FALSE(p.WebSearchEnabled()) << provider;
  }
  for (std::string_view provider : {"anthropic", "google", "xai"}) {
    ModelParams p;
    p.Provider = std::string(provider);
    p.UseWebSearch = true;
    EXPECT_FALSE(p.WebSearchEnabled()) << provider;
  }
}

}  // namespace
}  // namespace entities

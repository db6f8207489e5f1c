#include "virir/internal/agents/llms/models.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace llms {
namespace {

std::string ReadAll(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[256];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, got);
  return text;
}

class LocalModelsManager : public LLMManager {
 public:
  explicit LocalModelsManager(base::Result<std::vector<LocalModel>> local)
      : local_(std::move(local)) {}
  base::Result<void> SendPrompt(const base::Context&, entities::LLMConversation&,
                                const providers::DeltaCallback&) override {
    return {};
  }
  base::Result<void> SendPromptWithMessages(const base::Context&,
                                            const std::vector<entities::ChatMessage>&,
                                            entities::LLMConversation&,
                                            const providers::DeltaCallback&) override {
    return {};
  }
  base::Result<void> Prepare(const base::Context&, entities::LLMConversation&) override {
    return {};
  }
  void Close() override {}
  base::Result<std::vector<LocalModel>> GetOllamaModels(const base::Context&) override {
    return local_;
  }

 private:
  base::Result<std::vector<LocalModel>> local_;
};

entities::Model CatalogueEntry(const std::string& provider, const std::string& name) {
  entities::Model model;
  model.ID = provider + "/" + name;
  model.Provider = provider;
  model.RawModelName = name;
  return model;
}

entities::ModelParams Params(const std::string& provider, const std::string& name,
                             std::int32_t credential_source = 0) {
  entities::ModelParams params;
  params.CredentialSource = credential_source;
  params.Provider = provider;
  params.RawModelName = name;
  return params;
}

CatalogueSource Server(base::Result<std::vector<entities::Model>> models) {
  return [models](const base::Context&) { return models; };
}

TEST(LoadModelsTest, AppendsTheLocalModelsAfterTheServersCatalogue) {
  LocalModelsManager manager(std::vector<LocalModel>{
      {.Name = " Llama 3 ", .Model = " llama3:8b "},
      {.Name = "qwen", .Model = ""},
      {.Name = " ", .Model = ""},  // nameless: skipped
      {.Name = "", .Model = "phi"},
  });
  std::FILE* output = std::tmpfile();
  base::Result<std::vector<entities::Model>> models = LoadModels(
      base::Context(), Server(std::vector{CatalogueEntry("openai", "gpt")}), &manager, output);
  ASSERT_TRUE(models) << models.error().message();
  ASSERT_EQ(models->size(), 4u);
  EXPECT_EQ((*models)[0].ID, "openai/gpt");
  const std::vector<std::vector<std::string>> local = {
      {"ollama:llama3:8b", "Llama 3", "llama3:8b"},
      {"ollama:qwen", "qwen", "qwen"},
      {"ollama:phi", "phi", "phi"},
  };
  for (std::size_t i = 0; i < local.size(); ++i) {
    const entities::Model& model = (*models)[i + 1];
    EXPECT_EQ(model.ID, local[i][0]);
    EXPECT_EQ(model.Name, local[i][1]);
    EXPECT_EQ(model.RawModelName, local[i][2]);
    EXPECT_EQ(model.Provider, "ollama");
    EXPECT_EQ(model.Description, "Locally installed Ollama model");
  }
  EXPECT_EQ(ReadAll(output), "");
  std::fclose(output);
}

TEST(LoadModelsTest, AFailedLocalListingIsSkippedAndAFailedServerListingReturned) {
  LocalModelsManager failing(base::Result<std::vector<LocalModel>>(
      std::unexpected(base::Error("connection refused\r\n"))));
  std::FILE* output = std::tmpfile();
  base::Result<std::vector<entities::Model>> models = LoadModels(
      base::Context(), Server(std::vector{CatalogueEntry("openai", "gpt")}), &failing, output);
  ASSERT_TRUE(models);
  EXPECT_EQ(models->size(), 1u);
  EXPECT_EQ(ReadAll(output), "Ollama model discovery skipped: connection refused\uFFFD\n");
  std::fclose(output);

  base::Result<std::vector<entities::Model>> refused = LoadModels(
      base::Context(), Server(std::unexpected(base::Error("failed to get models: unavailable"))),
      &failing);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "failed to get models: unavailable");

  base::Result<std::vector<entities::Model>> no_manager =
      LoadModels(base::Context(), Server(std::vector{CatalogueEntry("openai", "gpt")}), nullptr);
  ASSERT_TRUE(no_manager);
  EXPECT_EQ(no_manager->size(), 1u);
}

TEST(ModelEntityTest, FillsTheCatalogueProvidersRecordFromTheParameters) {
  const std::vector<entities::Model> catalogue = {
      CatalogueEntry("openai", "gpt-5"),  CatalogueEntry("anthropic", "claude-opus"),
      CatalogueEntry("google", "gemini"), CatalogueEntry("xai", "grok"),
      CatalogueEntry("ollama", "llama3"), CatalogueEntry("mystery", "odd"),
  };
  std::FILE* output = std::tmpfile();

  entities::ModelParams claude = Params("claude-cli", "claude-opus", 1);
  claude.ThinkingBudgetTokens = 2048;
  entities::Ref<entities::LLMModel> model = ModelEntity(catalogue, claude, output);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->Model->ID, "anthropic/claude-opus");
  ASSERT_TRUE(model->AnthropicMetadata);
  EXPECT_EQ(model->AnthropicMetadata->CredentialSource, entities::kCredentialSourceSubscription);
  EXPECT_EQ(model->AnthropicMetadata->ThinkingBudgetTokens, 2048);
  EXPECT_EQ(model->GetModelParams().Provider, "claude-cli");

  entities::ModelParams gemini = Params("antigravity-cli", "gemini");
  gemini.ThinkingLevel = "high";
  model = ModelEntity(catalogue, gemini, output);
  ASSERT_TRUE(model && model->GeminiMetadata);
  EXPECT_EQ(model->GeminiMetadata->CredentialSource, entities::kCredentialSourceSubscription);
  EXPECT_EQ(model->GeminiMetadata->ThinkingLevel, "high");

  entities::ModelParams gpt = Params("", "gpt-5", 1);
  gpt.Verbosity = "low";
  model = ModelEntity(catalogue, gpt, output);
  ASSERT_TRUE(model && model->OpenAIMetadata);
  EXPECT_EQ(model->OpenAIMetadata->CredentialSource, 1);
  EXPECT_EQ(model->OpenAIMetadata->Verbosity, "low");

  entities::ModelParams grok = Params("xai", "grok");
  grok.ReasoningEffort = "high";
  model = ModelEntity(catalogue, grok, output);
  ASSERT_TRUE(model && model->GrokMetadata);
  EXPECT_EQ(model->GrokMetadata->ReasoningEffort, "high");
  EXPECT_EQ(ReadAll(output), "");

  // Codex runs models of the OpenAI catalogue with the parameters' own credential source.
  model = ModelEntity(catalogue, Params("codex-cli", "gpt-5", 1), output);
  ASSERT_TRUE(model && model->OpenAIMetadata);
  EXPECT_EQ(model->Model->ID, "openai/gpt-5");
  EXPECT_EQ(model->OpenAIMetadata->CredentialSource, 1);
  EXPECT_EQ(ReadAll(output), "");

  EXPECT_FALSE(ModelEntity(catalogue, Params("openai", "claude-opus"), output));
  EXPECT_FALSE(ModelEntity(catalogue, Params("", "odd"), output));
  // A CLI id is no catalogue provider.
  EXPECT_FALSE(ModelEntity({CatalogueEntry("codex-cli", "gpt-5")}, Params("", "gpt-5"), output));
  EXPECT_EQ(ReadAll(output),
            "Model not found: claude-opus\nUnsupported model provider: mystery\n"
            "Unsupported model provider: codex-cli\n");
  std::fclose(output);
}

}  // namespace
}  // namespace llms

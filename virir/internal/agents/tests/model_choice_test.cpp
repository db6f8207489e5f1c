#include "virir/internal/agents/model_choice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace agents {
namespace {

entities::Model CatalogueEntry(std::string id, std::string name, std::string provider) {
  entities::Model model;
  model.ID = std::move(id);
  model.RawModelName = std::move(name);
  model.Provider = std::move(provider);
  return model;
}

template <typename T>
std::shared_ptr<T> Record(std::string name) {
  auto record = std::make_shared<T>();
  record->RawModelName = std::move(name);
  return record;
}

const std::vector<entities::Model> kCatalogue = {
    CatalogueEntry("m-gpt", "gpt-5", "openai"),
    CatalogueEntry("m-gemini", "gemini-3", "google"),
    CatalogueEntry("m-claude", "claude-4", "anthropic"),
    CatalogueEntry("m-llama-groq", "llama", "groq"),
    CatalogueEntry("m-llama-ollama", "llama", "ollama"),
    CatalogueEntry("m-qwen-groq", "qwen", "groq"),
    CatalogueEntry("m-grok", "grok-4", "xai"),
};

TEST(GetModelParamsTest, ChoosesTheRecordByProviderOrderStepBeforeWorkflow) {
  struct Case {
    std::string name;
    entities::WorkflowStep step;
    entities::Workflow workflow;
    std::string want_model_id;
  };
  std::vector<Case> cases;
  {
    Case c;
    c.name = "gemini before openai on the step";
    c.want_model_id = "m-gemini";
    c.step.OpenAIMetadata = Record<entities::OpenAIModelMetadata>("gpt-5");
    c.step.GeminiMetadata = Record<entities::GeminiModelMetadata>("gemini-3");
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "anthropic first of all";
    c.want_model_id = "m-claude";
    c.step.GrokMetadata = Record<entities::GrokModelMetadata>("grok-4");
    c.step.AnthropicMetadata = Record<entities::AnthropicModelMetadata>("claude-4");
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "the step's record before the workflow's";
    c.want_model_id = "m-grok";
    c.step.GrokMetadata = Record<entities::GrokModelMetadata>("grok-4");
    c.workflow.AnthropicMetadata = Record<entities::AnthropicModelMetadata>("claude-4");
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "the workflow's when the step has none";
    c.want_model_id = "m-gpt";
    c.workflow.OpenAIMetadata = Record<entities::OpenAIModelMetadata>("gpt-5");
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "ollama passes over another provider's entry";
    c.want_model_id = "m-llama-ollama";
    c.step.OllamaMetadata = Record<entities::OllamaModelMetadata>("llama");
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "other providers take the first entry of the name";
    c.want_model_id = "m-llama-groq";
    c.step.GroqMetadata = Record<entities::GroqModelMetadata>("llama");
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = GetModelParams(c.step, c.workflow, kCatalogue);
    ASSERT_TRUE(model) << model.error().message();
    ASSERT_TRUE(model->Model);
    EXPECT_EQ(model->Model->ID, c.want_model_id);
  }
}

TEST(GetModelParamsTest, TheResultRefersToTheChosenRecordItself) {
  entities::WorkflowStep step;
  step.GeminiMetadata = Record<entities::GeminiModelMetadata>("gemini-3");
  step.OpenAIMetadata = Record<entities::OpenAIModelMetadata>("gpt-5");
  auto model = GetModelParams(step, entities::Workflow(), kCatalogue);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->GeminiMetadata, step.GeminiMetadata);  // the same record, not a copy
  EXPECT_FALSE(model->OpenAIMetadata);
  EXPECT_EQ(model->GetModelParams().Provider, "google");
}

TEST(GetModelParamsTest, AMissingOrUnknownModelIsAnErrorNotAnExit) {
  struct Case {
    std::string name;
    entities::WorkflowStep step;
    std::string want;
  };
  std::vector<Case> cases;
  {
    Case c;
    c.name = "no record";
    c.want = "Model name is empty in getModelParams for step Plan";
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "empty name";
    c.want = "Model name is empty in getModelParams for step Plan";
    c.step.AnthropicMetadata = Record<entities::AnthropicModelMetadata>("");
    c.step.OpenAIMetadata = Record<entities::OpenAIModelMetadata>("gpt-5");  // not looked at
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "not in the catalogue";
    c.want = "Model gpt-9 not found in getModelParams";
    c.step.OpenAIMetadata = Record<entities::OpenAIModelMetadata>("gpt-9");
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "ollama without an ollama entry";
    c.want = "Model qwen not found in getModelParams";
    c.step.OllamaMetadata = Record<entities::OllamaModelMetadata>("qwen");
    cases.push_back(c);
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.step.Title = "Plan";
    auto model = GetModelParams(c.step, entities::Workflow(), kCatalogue);
    ASSERT_FALSE(model);
    EXPECT_EQ(model.error().message(), c.want);
  }
}

}  // namespace
}  // namespace agents

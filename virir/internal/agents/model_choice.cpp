#include "virir/internal/agents/model_choice.h"

#include <functional>
#include <memory>
#include <string>

#include "base/go_format.h"

namespace agents {
namespace {

// The chosen record: its model name, whether it is Ollama's, and how to refer to it from the
// result.
struct Choice {
  std::string name;
  bool ollama = false;
  std::function<void(entities::LLMModel&)> attach;
};

template <typename T>
bool Take(const entities::Ref<T>& record, entities::Ref<T> entities::ModelMetadataRefs::*member,
          bool ollama, Choice& choice) {
  if (!record) return false;
  choice.name = record->RawModelName;
  choice.ollama = ollama;
  choice.attach = [record, member](entities::LLMModel& model) { model.*member = record; };
  return true;
}

bool FirstRecord(const entities::ModelMetadataRefs& refs, Choice& choice) {
  using R = entities::ModelMetadataRefs;
  return Take(refs.AnthropicMetadata, &R::AnthropicMetadata, false, choice) ||
         Take(refs.GeminiMetadata, &R::GeminiMetadata, false, choice) ||
         Take(refs.OpenAIMetadata, &R::OpenAIMetadata, false, choice) ||
         Take(refs.GrokMetadata, &R::GrokMetadata, false, choice) ||
         Take(refs.GroqMetadata, &R::GroqMetadata, false, choice) ||
         Take(refs.DeepSeekMetadata, &R::DeepSeekMetadata, false, choice) ||
         Take(refs.FireworksMetadata, &R::FireworksMetadata, false, choice) ||
         Take(refs.OpenRouterMetadata, &R::OpenRouterMetadata, false, choice) ||
         Take(refs.OllamaMetadata, &R::OllamaMetadata, true, choice);
}

}  // namespace

base::Result<entities::LLMModel> GetModelParams(const entities::WorkflowStep& step,
                                                const entities::Workflow& workflow,
                                                const std::vector<entities::Model>& available) {
  Choice choice;
  if (!FirstRecord(step, choice)) FirstRecord(workflow, choice);
  if (choice.name.empty()) {
    return base::Fail("Model name is empty in getModelParams for step " +
                      base::CutForError(step.Title).text);
  }
  for (const entities::Model& entry : available) {
    if (entry.RawModelName != choice.name) continue;
    if (choice.ollama && entry.Provider != entities::kProviderOllama) continue;
    entities::LLMModel model;
    choice.attach(model);
    model.Model = std::make_shared<entities::Model>(entry);
    return model;
  }
  return base::Fail("Model " + base::CutForError(choice.name).text +
                    " not found in getModelParams");
}

}  // namespace agents

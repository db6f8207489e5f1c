#pragma once

#include <vector>

#include "base/error.h"
#include "virir/internal/entities/model.h"
#include "virir/internal/entities/workflow.h"

namespace agents {

// The model a step runs on: the first provider settings record the step has, else the first the
// workflow has, in the order Anthropic, Gemini, OpenAI, Grok, Groq, DeepSeek, Fireworks,
// OpenRouter, Ollama. The result refers to that same record (not a copy) in the member of its
// provider, and its `Model` is the first entry of `available` whose `RawModelName` equals the
// record's; for an Ollama record the entry must also be of the provider "ollama".
//
// Fails with "Model name is empty in getModelParams for step %s" (the step's title) when there
// is no record or its name is empty, and with "Model %s not found in getModelParams" (the name)
// when no entry matches. The session reports either as a session error.
base::Result<entities::LLMModel> GetModelParams(const entities::WorkflowStep& step,
                                                const entities::Workflow& workflow,
                                                const std::vector<entities::Model>& available);

}  // namespace agents

#pragma once

// The model catalogue as the agent offers it: the server's catalogue plus the models installed
// on this computer's Ollama server, and the model a choice of parameters names.

#include <cstdio>
#include <functional>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/manager.h"
#include "virir/internal/entities/model.h"

namespace zeru {
class ModelsService;
}

namespace llms {

// What an Ollama model entry says of itself.
inline constexpr std::string_view kLocalOllamaModelDescription = "Locally installed Ollama model";

// The whole server catalogue.
using CatalogueSource =
    std::function<base::Result<std::vector<entities::Model>>(const base::Context&)>;

// The server's catalogue followed by one entry per model of the manager's Ollama server
// (`manager` may be null: none). A failing server listing is returned; a failing Ollama listing
// prints "Ollama model discovery skipped: %v\n" on `output` and is left out.
base::Result<std::vector<entities::Model>> LoadModels(const base::Context& ctx,
                                                      const CatalogueSource& catalogue,
                                                      LLMManager* manager,
                                                      std::FILE* output = stdout);
base::Result<std::vector<entities::Model>> LoadModels(const base::Context& ctx,
                                                      const zeru::ModelsService& models,
                                                      LLMManager* manager);

// A new model for the first catalogue entry the parameters select, with the catalogue
// provider's settings record filled from the parameters. None, after printing "Model not
// found: %s\n" (the raw model name) or "Unsupported model provider: %s\n" (the catalogue
// provider) on `output`, when no entry matches or its provider has no settings record.
entities::Ref<entities::LLMModel> ModelEntity(const std::vector<entities::Model>& catalogue,
                                              const entities::ModelParams& params,
                                              std::FILE* output = stdout);

}  // namespace llms

#include "virir/internal/agents/llms/providers/system_prompt.h"

#include "virir/core/log/standard.h"
#include "virir/internal/networking/zeru/documents_service.h"

namespace providers {

std::string conversationSystemPrompt(const base::Context& ctx, const entities::LLMPrompt& prompt,
                                     zeru::DocumentsService* documents) {
  constexpr std::string_view kFailed = "Failed to get system prompt: ";
  if (!prompt.SystemPromptContent.empty() || prompt.SystemPromptDocumentID.empty()) {
    return prompt.SystemPromptContent;
  }
  if (documents == nullptr) {
    core::log::Print(std::string(kFailed) + "no documents service");
    return {};
  }
  return storedSystemPrompt(ctx, prompt, documents, kFailed);
}

std::string storedSystemPrompt(const base::Context& ctx, const entities::LLMPrompt& prompt,
                               zeru::DocumentsService* documents, std::string_view failure_log) {
  if (!prompt.SystemPromptContent.empty() || prompt.SystemPromptDocumentID.empty() ||
      documents == nullptr) {
    return prompt.SystemPromptContent;
  }
  base::Result<entities::Document> document =
      documents->GetDocument(ctx, prompt.SystemPromptDocumentID);
  if (!document) {
    core::log::Print(std::string(failure_log) + document.error().message());
    return {};
  }
  return document->Content;
}

}  // namespace providers

#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "virir/internal/agents/handlers/outputs/prompt_context.h"
#include "virir/internal/agents/instructions.h"
#include "virir/internal/agents/virir.h"
#include "virir/internal/networking/manager.h"
#include "virir/internal/networking/zeru/documents_service.h"
#include "virir/internal/networking/zeru/workflow_service.h"

namespace agents {

base::Result<void> Virir::applyWorkflowInstructions(const base::Context& ctx,
                                                    const entities::OutputItem* item,
                                                    entities::LLMConversation& conversation) {
  zeru::DocumentsService& documents = manager_.GetDocumentsService();
  InstructionSources sources;
  sources.read_document = [&documents](const base::Context& read_ctx, const std::string& id) {
    return documents.GetDocument(read_ctx, id);
  };
  {
    std::shared_lock lock(mu_);
    sources.voice_streaming = metadata_.has_value() && metadata_->VoiceStreamingEnabled;
  }
  sources.skills = [this](const base::Context& c) { return workflowSkillsInstruction(c); };
  sources.note = [this](const base::Context& c) { return workflowNoteInstruction(c); };
  sources.routine = routineInstruction();
  sources.date_line = currentDateInstruction(std::chrono::system_clock::now());
  return CompleteSystemPrompt(ctx, item, conversation, sources);
}

base::Result<std::string> Virir::workflowSkillsInstruction(const base::Context& ctx) {
  std::optional<entities::Workflow> workflow;
  std::string key;
  {
    std::shared_lock lock(mu_);
    if (!current_workflow_ || current_workflow_->Skills.empty()) return std::string();
    workflow = current_workflow_;
    key = workflowSkillsKey(*workflow);
    if (key == workflow_skills_key_) return workflow_skills_;
  }
  zeru::DocumentsService& documents = manager_.GetDocumentsService();
  const DocumentReader read = [&documents](const base::Context& read_ctx, const std::string& id) {
    return documents.GetDocument(read_ctx, id);
  };
  auto section = buildWorkflowSkillsSection(ctx, read, workflow->Skills,
                                            [this](std::string_view line) { Print(line); });
  if (!section) return section;
  std::unique_lock lock(mu_);
  workflow_skills_key_ = std::move(key);
  workflow_skills_ = *section;
  return section;
}

base::Result<std::string> Virir::workflowNoteInstruction(const base::Context& ctx) {
  std::string workflow_id;
  {
    std::shared_lock lock(mu_);
    if (!current_workflow_ || !current_workflow_->NotesEnabled) return std::string();
    workflow_id = current_workflow_->ID;
    if (!workflow_note_id_.empty() && workflow_note_id_ == workflow_id) {
      return outputs::WorkflowNoteInstruction(workflow_note_);
    }
  }
  auto note = manager_.GetWorkflowsService().GetWorkflowNote(ctx, workflow_id);
  if (!note) return base::Wrap(note, "load workflow note");
  SetWorkflowNote(workflow_id, *note);
  return outputs::WorkflowNoteInstruction(*note);
}

void Virir::SetWorkflowNote(const std::string& workflow_id, std::string note) {
  std::unique_lock lock(mu_);
  workflow_note_id_ = workflow_id;
  workflow_note_ = std::move(note);
}

std::string Virir::routineInstruction() const { return {}; }

}  // namespace agents

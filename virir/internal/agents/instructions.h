#pragma once

// The pieces of a turn's system prompt that do not depend on the running agent: the joining
// rule, the skills section of a workflow and the date line.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/workflow.h"

namespace date {
class time_zone;
}

namespace agents {

// `text` and `addition` joined: both trimmed; the addition alone when the text is empty; the
// text, a blank line and the addition when the addition is not empty; else the text.
std::string AppendInstruction(std::string_view text, std::string_view addition);

// The cache key of a workflow's skills section: the workflow's ID and its skill document IDs,
// in order, joined by NUL characters.
std::string workflowSkillsKey(const entities::Workflow& workflow);

// Reads a document by ID (the documents service's GetDocument).
using DocumentReader =
    std::function<base::Result<entities::Document>(const base::Context&, const std::string&)>;

// The skills section of `skills`: "## Skills\n\nThe user added these instructions to this
// workflow; follow them whenever they apply." followed by "\n\n### <title>\n\n<content>" per
// skill (title and content trimmed; the ID when the title is blank); empty when no skill added
// anything. Blank IDs are skipped; a document the server does not know is skipped with "Skipping
// workflow skill %s: document not found\n" and a blank one with "Skipping workflow skill %s:
// document is empty\n" through `print`; any other read failure is "load workflow skill document
// %s: %w".
base::Result<std::string> buildWorkflowSkillsSection(
    const base::Context& ctx, const DocumentReader& read,
    const std::vector<entities::WorkflowSkill>& skills,
    const std::function<void(std::string_view)>& print);

// "Current date: Tuesday, March 3, 2026 (CET, UTC+01:00)." for `now` in `zone` (the machine's
// zone when null).
std::string currentDateInstruction(std::chrono::system_clock::time_point now,
                                   const date::time_zone* zone = nullptr);

// Where the additions to a turn's system prompt come from.
struct InstructionSources {
  DocumentReader read_document;
  bool voice_streaming = false;  // the session streams spoken replies
  // The skills section and the workflow note section of the running workflow, or empty.
  std::function<base::Result<std::string>(const base::Context&)> skills;
  std::function<base::Result<std::string>(const base::Context&)> note;
  std::string routine;  // the routine run's instruction, or empty
  std::string date_line;
};

// Completes the system prompt of `conversation` (nothing without a prompt) into its
// SystemPromptContent, each part joined with AppendInstruction: the prompt's own content, or,
// when that is blank, its system prompt document ("load output instruction document: %w");
// the "voice" instruction document (voice streaming on and the item's voice responses enabled
// with a document) and the "web search" one (ModelParams::WebSearchEnabled with a document)
// ("load workflow %s instruction document: %w", "workflow %s instruction document is empty");
// for a direct-response item the skills, the note, the two fixed sections and the routine
// instruction; last the date line.
base::Result<void> CompleteSystemPrompt(const base::Context& ctx, const entities::OutputItem* item,
                                        entities::LLMConversation& conversation,
                                        const InstructionSources& sources);

// The fixed guidance sections of direct-response turns.
extern const std::string_view kOtherSessionsInstruction;
extern const std::string_view kRemindersInstruction;

}  // namespace agents

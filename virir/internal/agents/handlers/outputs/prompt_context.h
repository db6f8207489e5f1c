#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "virir/internal/entities/workflow.h"

namespace networking {
class Manager;
}  // namespace networking

// The sections the task handlers add to a workflow's prompt, and the add-ons they run. Until
// workstation settings and add-ons are built into this program, no workflow has either: the
// sections are empty and registering add-ons does nothing.
namespace outputs {

// The "## Workstation settings for this workflow" section, or empty.
inline std::string WorkflowSettingsPromptContext(std::string_view /*workflow_id*/) { return {}; }

// The "## Add-ons of this workflow" section, or empty.
inline std::string AddonsPromptContext(const entities::Workflow& /*workflow*/) { return {}; }

// The "## Workflow Note" section that shows the model the user's note for this workflow (the
// trimmed note, or "(empty)") and explains how to replace it with `workflow_note_update`.
inline std::string WorkflowNoteInstruction(std::string_view note) {
  const std::string_view trimmed = base::TrimSpace(note);
  std::string text =
      "## Workflow Note\n\nYou keep a short note for this user across their sessions of this "
      "workflow: key points worth remembering next time, such as how they want you to work with "
      "them, what they use it for, and decisions already made. Direri stores it on its servers, "
      "so never put passwords, API keys, tokens, or other secrets in it.\n\nCurrent note:\n";
  text += trimmed.empty() ? std::string_view("(empty)") : trimmed;
  text +=
      "\n\nWhen you learn something worth remembering, or something in the note is no longer "
      "true, replace the whole note with `workflow_note_update`, on its own rather than in a "
      "`tasks` list. Keep it to short key points, at most 1,200 characters; empty content "
      "deletes it. Use `\\n` for line breaks inside the quoted content.\n\n"
      "```toon\ntask:\n  task_type: workflow_note_update\n"
      "  content: \"- first key point\\n- second key point\"\n```";
  return text;
}

// Registers the workflow's add-ons and the add-on host for the task handlers.
inline void SetWorkflowAddons(const std::vector<std::string>& /*addon_names*/,
                              networking::Manager* /*manager*/) {}

}  // namespace outputs

#include "schemas/rules/workflows/notes.h"

#include <fmt/format.h>

#include "base/utf8.h"

namespace rules::workflows {

std::string NoteSavedReport(std::string_view content) {
  if (content.empty()) return "Deleted the note.";
  return fmt::format("Saved the note ({} of 1,200 characters).", base::CountCodePoints(content));
}

std::string NoteNotSavedReport(std::string_view description) {
  return "The note was not saved: " + std::string(description);
}

std::string ImportStepCountMismatch(std::string_view workflow_id, std::int64_t created_steps,
                                    std::int64_t source_steps) {
  return fmt::format("workflow {} was created with {} steps, the source has {}", workflow_id,
                     created_steps, source_steps);
}

}  // namespace rules::workflows

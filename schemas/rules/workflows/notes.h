#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rules::workflows {

// The per-user workflow note and the texts the agent reports about it.

// The most characters a note may hold.
inline constexpr std::size_t kNoteCharacterLimit = 1200;

// What the agent tells the model after a stored note: "Deleted the note." for empty content,
// else "Saved the note (<n> of 1,200 characters)." with the note's length in characters.
std::string NoteSavedReport(std::string_view content);

// What the agent tells the model when the server refused a note: "The note was not saved: "
// and the server's error description.
std::string NoteNotSavedReport(std::string_view description);

// The import's error when the created workflow has another number of steps than the source:
// "workflow <id> was created with <created> steps, the source has <source>".
std::string ImportStepCountMismatch(std::string_view workflow_id, std::int64_t created_steps,
                                    std::int64_t source_steps);

}  // namespace rules::workflows

#include "schemas/rules/workflows/notes.h"

#include <gtest/gtest.h>

namespace rules::workflows {
namespace {

TEST(NotesTest, Reports) {
  EXPECT_EQ(NoteSavedReport(""), "Deleted the note.");
  EXPECT_EQ(NoteSavedReport("Ships on Fridays"), "Saved the note (16 of 1,200 characters).");
  EXPECT_EQ(NoteSavedReport("née 😀"), "Saved the note (5 of 1,200 characters).");
  EXPECT_EQ(NoteNotSavedReport("note too long"), "The note was not saved: note too long");
  EXPECT_EQ(ImportStepCountMismatch("wf-9", 2, 3),
            "workflow wf-9 was created with 2 steps, the source has 3");
}

}  // namespace
}  // namespace rules::workflows

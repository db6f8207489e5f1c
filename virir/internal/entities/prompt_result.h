#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "virir/internal/entities/artifact.h"
#include "virir/internal/entities/basics.h"
#include "virir/internal/entities/content.h"
#include "virir/internal/entities/intent_kinds.h"
#include "virir/internal/entities/queue.h"

// What the expected-output and task handlers hand back to the workflow session.
namespace entities {

// What the session does next.
enum class StepOutputStatus : int {
  Done = 0,              // the output item is finished
  HandlerError = 1,      // the follow-up prompt asks the model to correct its output
  FollowUp = 4,          // the follow-up prompt carries a task result back to the model
  NeedUserFeedback = 5,  // the session asks the user
  Abort = 11,            // the session ends with "Session aborted"
};

struct PromptResult {
  StepOutputStatus Status = StepOutputStatus::Done;
  // The text sent to the model next, or shown to the user when the status asks for the user.
  std::string FollowUpPrompt;
  entities::NeedUserFeedbackType NeedUserFeedbackType =
      entities::NeedUserFeedbackType::kUnspecified;
  Ref<entities::MultimodalContent> MultimodalContent;           // attachments the handler produced
  Ref<RenderSource> DisplaySource;                              // what the user sees for the result
  std::function<Ref<RenderSource>()> RenderDisplaySource;       // computes the display lazily
  std::function<std::vector<Ref<Artifact>>()> RenderArtifacts;  // computes artifacts lazily
  bool CommandFailed = false;
  std::string FeedbackContext;  // context shown with a question to the user
  bool Reply = false;           // the result is a reply to the user
  bool FinishesRoutineRun = false;
  std::vector<std::string> FeedbackChoices;
  std::string FeedbackPlaceholder;
  ToolCallOutcome ToolOutcome = ToolCallOutcome::kUnspecified;
  bool KeepToolRunning = false;  // the tool keeps running in the background
};

// The outputs of a streaming command: its output lines, then the final text or the error.
struct StreamResult {
  static constexpr std::size_t kLineCapacity = 256;

  Queue<std::string> Lines{kLineCapacity};
  Queue<std::string> Result{1};
  Queue<base::Error> Error{1};
};

}  // namespace entities

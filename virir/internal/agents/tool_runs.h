#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "virir/internal/entities/tool_run.h"

// The session's registry of running tools that the user can stop, and the background runs that
// finished and wait to be told to the model.
namespace agents {

// A background tool run that finished: the id of its tool-call item and what it tells the model.
struct BackgroundCompletion {
  std::string itemID;
  std::string note;
};

// The refusals of tool control.
inline constexpr char kToolAlreadyFinished[] = "the tool has already finished";

// toolRunMu with the runs by item id, their background flags and the completions. The lock is a
// leaf: nothing is published or locked while it is held.
class ToolRuns {
 public:
  ToolRuns() = default;
  ToolRuns(const ToolRuns&) = delete;
  ToolRuns& operator=(const ToolRuns&) = delete;

  // Stores the run under its item id, replacing one stored there.
  void Add(std::shared_ptr<entities::ToolRun> run);
  // Removes the run's entry only when it still holds this very run.
  void Remove(const entities::ToolRun& run);
  // The run under `item_id`, or null.
  std::shared_ptr<entities::ToolRun> Find(std::string_view item_id) const;
  void MarkBackground(entities::ToolRun& run);
  // The item ids of the stored background runs, in ascending byte order.
  std::vector<std::string> BackgroundItemIDs() const;

  void AddCompletion(BackgroundCompletion completion);
  bool HasCompletions() const;
  // All waiting completions in arrival order; none wait afterwards.
  std::vector<BackgroundCompletion> TakeCompletions();

 private:
  mutable std::mutex mu_;  // toolRunMu
  std::map<std::string, std::shared_ptr<entities::ToolRun>, std::less<>> runs_;
  std::vector<BackgroundCompletion> completions_;
};

// "## Background Job Finished\n" followed by the completions' notes joined with "\n\n".
std::string backgroundCompletionText(const std::vector<BackgroundCompletion>& completions);

}  // namespace agents

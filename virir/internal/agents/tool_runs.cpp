#include "virir/internal/agents/tool_runs.h"

#include <utility>

namespace agents {

void ToolRuns::Add(std::shared_ptr<entities::ToolRun> run) {
  if (!run) return;
  std::lock_guard lock(mu_);
  std::string id = run->ItemID;
  runs_[std::move(id)] = std::move(run);
}

void ToolRuns::Remove(const entities::ToolRun& run) {
  std::lock_guard lock(mu_);
  auto it = runs_.find(run.ItemID);
  if (it != runs_.end() && it->second.get() == &run) runs_.erase(it);
}

std::shared_ptr<entities::ToolRun> ToolRuns::Find(std::string_view item_id) const {
  std::lock_guard lock(mu_);
  auto it = runs_.find(item_id);
  return it == runs_.end() ? nullptr : it->second;
}

void ToolRuns::MarkBackground(entities::ToolRun& run) {
  std::lock_guard lock(mu_);
  run.Background = true;
}

std::vector<std::string> ToolRuns::BackgroundItemIDs() const {
  std::vector<std::string> ids;
  std::lock_guard lock(mu_);
  // The map keeps its keys in ascending byte order.
  for (const auto& [id, run] : runs_) {
    if (run->Background) ids.push_back(id);
  }
  return ids;
}

void ToolRuns::AddCompletion(BackgroundCompletion completion) {
  std::lock_guard lock(mu_);
  completions_.push_back(std::move(completion));
}

bool ToolRuns::HasCompletions() const {
  std::lock_guard lock(mu_);
  return !completions_.empty();
}

std::vector<BackgroundCompletion> ToolRuns::TakeCompletions() {
  std::lock_guard lock(mu_);
  return std::exchange(completions_, {});
}

std::string backgroundCompletionText(const std::vector<BackgroundCompletion>& completions) {
  std::string text = "## Background Job Finished\n";
  for (std::size_t i = 0; i < completions.size(); ++i) {
    if (i > 0) text += "\n\n";
    text += completions[i].note;
  }
  return text;
}

}  // namespace agents

#include "virir/internal/entities/tool_run.h"

namespace entities {

Signal::Signal() : state_(std::make_shared<State>()) {}

bool Signal::Fire() {
  std::lock_guard lock(state_->mutex);
  if (state_->fired) return false;
  state_->fired = true;
  state_->fired_changed.notify_all();
  return true;
}

bool Signal::Fired() const {
  std::lock_guard lock(state_->mutex);
  return state_->fired;
}

void Signal::Wait() const {
  std::unique_lock lock(state_->mutex);
  state_->fired_changed.wait(lock, [&] { return state_->fired; });
}

bool Signal::WaitFor(std::chrono::steady_clock::duration timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->fired_changed.wait_for(lock, timeout, [&] { return state_->fired; });
}

ToolRun::ToolRun(std::string item_id, std::string workflow_id, std::string step_id,
                 std::string history_id, std::string tool_name, bool background,
                 StreamCallback stream, Signal interrupt, Signal kill)
    : ItemID(std::move(item_id)),
      WorkflowID(std::move(workflow_id)),
      StepID(std::move(step_id)),
      HistoryID(std::move(history_id)),
      ToolName(std::move(tool_name)),
      Background(background),
      stream_(std::move(stream)),
      interrupt_(std::move(interrupt)),
      kill_(std::move(kill)) {}

void ToolRun::Interrupt() {
  std::call_once(interrupt_once_, [&] { interrupt_.Fire(); });
}

void ToolRun::Kill() {
  std::call_once(kill_once_, [&] { kill_.Fire(); });
}

Signal ToolRun::Interrupted(const ToolRun* run) {
  return run != nullptr ? run->Interrupted() : Signal();
}

Signal ToolRun::Killed(const ToolRun* run) { return run != nullptr ? run->Killed() : Signal(); }

void ToolRun::Stream(std::string_view text) const {
  if (stream_) stream_(text);
}

void ToolRun::Stream(const ToolRun* run, std::string_view text) {
  if (run != nullptr) run->Stream(text);
}

}  // namespace entities

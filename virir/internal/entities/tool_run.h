#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// The handle of one running tool, shared between the task that runs it and the tasks that
// control it.
namespace entities {

// A one-time event that tasks wait on. Copies share the event.
class Signal {
 public:
  Signal();

  // Fires the event; true when this call fired it, false when it had fired already.
  bool Fire();
  bool Fired() const;
  // Waits until the event fires.
  void Wait() const;
  // Waits until the event fires or `timeout` passes; true when it fired.
  bool WaitFor(std::chrono::steady_clock::duration timeout) const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable fired_changed;
    bool fired = false;
  };
  std::shared_ptr<State> state_;
};

class ToolRun {
 public:
  using StreamCallback = std::function<void(std::string_view text)>;

  // The creator supplies the stream callback (may be empty) and the two signals.
  ToolRun(std::string item_id, std::string workflow_id, std::string step_id, std::string history_id,
          std::string tool_name, bool background, StreamCallback stream, Signal interrupt,
          Signal kill);

  std::string ItemID;  // the tool-call history item
  std::string WorkflowID;
  std::string StepID;
  std::string HistoryID;
  std::string ToolName;
  bool Background = false;

  // Fire the interrupt or kill signal; calls after the first do nothing. Safe from any task.
  void Interrupt();
  void Kill();
  // The signals to wait on; for an absent handle, a signal that never fires.
  Signal Interrupted() const { return interrupt_; }
  Signal Killed() const { return kill_; }
  static Signal Interrupted(const ToolRun* run);
  static Signal Killed(const ToolRun* run);
  // Passes `text` to the stream callback when there is one; the static form also takes an
  // absent handle.
  void Stream(std::string_view text) const;
  static void Stream(const ToolRun* run, std::string_view text);

 private:
  StreamCallback stream_;
  Signal interrupt_;
  Signal kill_;
  std::once_flag interrupt_once_;
  std::once_flag kill_once_;
};

}  // namespace entities

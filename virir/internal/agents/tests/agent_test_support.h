// Set-up shared by the tests and benchmarks of the workflow-session agent: the networking
// manager for a user, the agent's own member of the channel, the options of an agent under test,
// a small asking workflow, and collectors for printed lines and exit statuses.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/handlers/line_editor.h"
#include "virir/internal/agents/handlers/session_exit.h"
#include "virir/internal/agents/virir.h"
#include "virir/internal/entities/workflow.h"
#include "virir/internal/networking/config.h"
#include "virir/internal/networking/manager.h"

namespace agents::test_support {

// A networking manager of the local environment for `user_id`, signed in with `token`.
inline base::Result<std::unique_ptr<networking::Manager>> NewLocalManager(
    std::string token, std::string user_id, networking::Manager::Dependencies dependencies = {},
    std::string service_name = "direri-agent-test") {
  return networking::NewManager(networking::NewConfig(std::move(service_name), std::move(token),
                                                      std::move(user_id), "local", ""),
                                std::move(dependencies));
}

// A member of the channel that is online, with its name and device.
inline entities::WorkflowChannelUser OnlineUser(std::string id, std::string name,
                                                entities::DeviceType device_type,
                                                std::string history_id) {
  entities::WorkflowChannelUser user;
  user.ID = std::move(id);
  user.Name = std::move(name);
  user.DeviceType = device_type;
  user.Status = entities::ChannelUserStatus::kOnline;
  user.HistoryID = std::move(history_id);
  return user;
}

// The agent's own member without a name or status: enough for an agent that never joins.
inline entities::WorkflowChannelUser BareAgentUser(std::string id = "agent",
                                                   std::string history_id = "h1") {
  entities::WorkflowChannelUser user;
  user.ID = std::move(id);
  user.DeviceType = entities::DeviceType::kVirir;
  user.HistoryID = std::move(history_id);
  return user;
}

// Options of an agent that prints nothing, on `context` (the real clock when empty).
inline AgentOptions QuietOptions(std::optional<base::Context> context = std::nullopt) {
  AgentOptions options;
  options.context = std::move(context);
  options.print = [](std::string_view) {};
  return options;
}

// Options of an agent that runs a session: `editor` for its terminal, `exit` for the end of the
// leave sequence, nothing printed.
inline AgentOptions SessionOptions(const base::Context& context, handlers::LineEditor* editor,
                                   handlers::SessionExit::ExitFunction exit) {
  AgentOptions options = QuietOptions(context);
  options.line_editor = editor;
  options.exit = std::move(exit);
  return options;
}

// One step `step_id` that asks `question` and then asks again: the session waits for the user
// until it is cancelled or terminated.
inline entities::Workflow AskingWorkflow(std::string id, std::string title, std::string step_id,
                                         std::string question) {
  entities::Workflow workflow;
  workflow.ID = std::move(id);
  workflow.Title = std::move(title);
  workflow.FirstStepID = step_id;
  workflow.FinalStepID = "done";
  entities::WorkflowStep ask;
  ask.ID = step_id;
  ask.Title = "Ask";
  ask.NeedUserInput = true;
  ask.UserInputTitle = std::move(question);
  entities::OutputItem next;
  next.ID = "next";
  next.Purpose = entities::OutputItemPurpose::kNextStep;
  next.Value = std::move(step_id);
  entities::ExpectedOutput out;
  out.ID = "out";
  out.OutputItems.push_back(next);
  ask.ExpectedOutputs.push_back(out);
  workflow.Steps.push_back(ask);
  return workflow;
}

// Lines from several tasks, waited for by their content.
class Lines {
 public:
  void Add(std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
    cv_.notify_all();
  }
  // Waits up to 30 seconds for a line holding `text` after the first `from` lines; its index, or
  // -1.
  int WaitFor(std::string_view text, std::size_t from = 0) {
    std::unique_lock lock(mutex_);
    int found = -1;
    cv_.wait_for(lock, std::chrono::seconds(30), [&] {
      for (std::size_t i = from; i < lines_.size(); ++i) {
        if (lines_[i].find(text) != std::string::npos) {
          found = static_cast<int>(i);
          return true;
        }
      }
      return false;
    });
    return found;
  }
  // Waits up to 30 seconds until `count` lines hold `text`; the matching lines (fewer on
  // timeout).
  std::vector<std::string> WaitForMatches(std::string_view text, std::size_t count = 1) {
    std::unique_lock lock(mutex_);
    std::vector<std::string> found;
    cv_.wait_for(lock, std::chrono::seconds(30), [&] {
      found.clear();
      for (const auto& line : lines_) {
        if (line.find(text) != std::string::npos) found.push_back(line);
      }
      return found.size() >= count;
    });
    return found;
  }
  std::vector<std::string> All() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::string Joined() {
    std::string all;
    for (const auto& line : All()) all += line + "\n";
    return all;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

// Records the exit status instead of ending the process.
struct ExitRecorder {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<int> statuses;

  handlers::SessionExit::ExitFunction Function() {
    return [this](int status) {
      std::lock_guard lock(mutex);
      statuses.push_back(status);
      cv.notify_all();
    };
  }
  // Whether an exit was recorded within 30 seconds.
  bool WaitForExit() {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(30), [&] { return !statuses.empty(); });
  }
};

}  // namespace agents::test_support

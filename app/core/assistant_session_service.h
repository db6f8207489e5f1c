#pragma once

namespace core {

class Dependencies;

// Runs the account's assistant workflow to rewrite dictated transcripts. Main thread.
class AssistantSessionService {
 public:
  explicit AssistantSessionService(Dependencies& dependencies);
  ~AssistantSessionService();

 private:
  Dependencies& dependencies_;
};

}  // namespace core

#pragma once

#include <any>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace handlers {

// The session parameters: values of any type under text keys, shared by the step loop, the
// step body, the task handlers and the agent, each of which may read and write from its own
// task. Every operation takes the map's own lock; values are handed out as copies.
class SessionParams {
 public:
  SessionParams() = default;
  SessionParams(const SessionParams&) = delete;
  SessionParams& operator=(const SessionParams&) = delete;

  // A copy of the value, or none.
  std::optional<std::any> Get(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

  // A copy of the value when it is present and of type T.
  template <typename T>
  std::optional<T> GetAs(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    const T* value = std::any_cast<T>(&it->second);
    if (value == nullptr) return std::nullopt;
    return *value;
  }

  void Set(std::string key, std::any value) {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::move(key), std::move(value));
  }

  void Delete(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
  }

  // Removes every value.
  void Clear() {
    std::lock_guard lock(mutex_);
    values_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::any, std::less<>> values_;
};

// Keys with a fixed meaning that the step body writes.
inline constexpr char kParamStepUserInputSource[] = "_step_user_input_source";
inline constexpr char kParamStepVoiceInputText[] = "_step_voice_input_text";
inline constexpr char kParamStepMultimodalContent[] = "_step_multimodal_content";

}  // namespace handlers

#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform::notifications {

// App-wide named notifications ("appPreferencesDidChange", "InferenceCredentialsDidChange"):
// any code posts a name with optional details; every observer of that name is called, in the
// order of subscription, on the thread that posts. Observers may subscribe and unsubscribe
// from within a callback: one subscribed during a post is called from the next post on, one
// cancelled during a post is not called after its cancellation.
class NotificationBus {
 public:
  using Observer = std::function<void(const nlohmann::json& details)>;

  // Unsubscribes when destroyed or assigned over; harmless after the bus is gone.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription();
    void Cancel();

   private:
    friend class NotificationBus;
    std::weak_ptr<NotificationBus*> bus_;
    std::uint64_t id_ = 0;
  };

  NotificationBus();
  ~NotificationBus();

  [[nodiscard]] Subscription Subscribe(std::string name, Observer observer);
  void Post(std::string_view name, const nlohmann::json& details = nullptr);

 private:
  void Unsubscribe(std::uint64_t id);

  struct Entry {
    std::string name;
    std::shared_ptr<Observer> observer;
  };
  std::shared_ptr<NotificationBus*> self_;
  std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Entry> observers_;
};

}  // namespace platform::notifications

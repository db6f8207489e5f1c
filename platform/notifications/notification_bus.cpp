#include "platform/notifications/notification_bus.h"

#include <vector>

namespace platform::notifications {

NotificationBus::Subscription::~Subscription() { Cancel(); }

NotificationBus::Subscription& NotificationBus::Subscription::operator=(
    Subscription&& other) noexcept {
  if (this != &other) {
    Cancel();
    bus_ = std::move(other.bus_);
    id_ = other.id_;
    other.bus_.reset();
  }
  return *this;
}

void NotificationBus::Subscription::Cancel() {
  if (auto bus = bus_.lock()) (*bus)->Unsubscribe(id_);
  bus_.reset();
}

NotificationBus::NotificationBus() : self_(std::make_shared<NotificationBus*>(this)) {}

NotificationBus::~NotificationBus() = default;

NotificationBus::Subscription NotificationBus::Subscribe(std::string name, Observer observer) {
  std::lock_guard lock(mutex_);
  Subscription subscription;
  subscription.bus_ = self_;
  subscription.id_ = next_id_++;
  observers_.emplace(subscription.id_,
                     Entry{std::move(name), std::make_shared<Observer>(std::move(observer))});
  return subscription;
}

void NotificationBus::Post(std::string_view name, const nlohmann::json& details) {
  std::vector<std::pair<std::uint64_t, std::shared_ptr<Observer>>> matching;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, entry] : observers_) {
      if (entry.name == name) matching.emplace_back(id, entry.observer);
    }
  }
  for (const auto& [id, observer] : matching) {
    {
      // An observer cancelled by an earlier one in this round is not called.
      std::lock_guard lock(mutex_);
      if (!observers_.contains(id)) continue;
    }
    (*observer)(details);
  }
}

void NotificationBus::Unsubscribe(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  observers_.erase(id);
}

}  // namespace platform::notifications

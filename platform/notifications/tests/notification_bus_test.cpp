#include "platform/notifications/notification_bus.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace platform::notifications {
namespace {

TEST(NotificationBusTest, ObserversOfTheNameRunInSubscriptionOrderWithTheDetails) {
  NotificationBus bus;
  std::vector<std::string> calls;
  auto first = bus.Subscribe("appPreferencesDidChange", [&](const nlohmann::json& details) {
    calls.push_back("first " + details.dump());
  });
  auto other = bus.Subscribe("editorPreferencesDidChange",
                             [&](const nlohmann::json&) { calls.push_back("other"); });
  auto second = bus.Subscribe("appPreferencesDidChange", [&](const nlohmann::json& details) {
    calls.push_back("second " + details.dump());
  });

  bus.Post("appPreferencesDidChange");
  bus.Post("appPreferencesDidChange", {{"key", 1}});
  bus.Post("nobody listens");
  EXPECT_EQ(calls, (std::vector<std::string>{"first null", "second null", R"(first {"key":1})",
                                             R"(second {"key":1})"}));
}

TEST(NotificationBusTest, SubscriptionsEndWhenCancelledDestroyedOrAssignedOver) {
  NotificationBus bus;
  int a = 0, b = 0, c = 0;
  auto sub_a = bus.Subscribe("n", [&](const nlohmann::json&) { ++a; });
  {
    auto sub_b = bus.Subscribe("n", [&](const nlohmann::json&) { ++b; });
    bus.Post("n");
  }
  bus.Post("n");
  // Assigning a new subscription over an old one ends the old one.
  sub_a = bus.Subscribe("n", [&](const nlohmann::json&) { ++c; });
  bus.Post("n");
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 1);

  // A moved-from subscription no longer owns the observer.
  NotificationBus::Subscription moved = std::move(sub_a);
  sub_a.Cancel();
  bus.Post("n");
  EXPECT_EQ(c, 2);
  moved.Cancel();
  moved.Cancel();
  bus.Post("n");
  EXPECT_EQ(c, 2);
}

TEST(NotificationBusTest, CallbacksMaySubscribeAndCancel) {
  NotificationBus bus;
  std::vector<std::string> calls;
  NotificationBus::Subscription later, self, victim, added;
  self = bus.Subscribe("n", [&](const nlohmann::json&) {
    calls.push_back("self");
    self.Cancel();    // cancels itself while running
    victim.Cancel();  // and one that would run after it in this round
    added = bus.Subscribe("n", [&](const nlohmann::json&) { calls.push_back("added"); });
  });
  victim = bus.Subscribe("n", [&](const nlohmann::json&) { calls.push_back("victim"); });
  later = bus.Subscribe("n", [&](const nlohmann::json&) { calls.push_back("later"); });

  bus.Post("n");
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "later"}));
  calls.clear();
  bus.Post("n");
  EXPECT_EQ(calls, (std::vector<std::string>{"later", "added"}));
}

TEST(NotificationBusTest, ASubscriptionMayOutliveItsBus) {
  NotificationBus::Subscription sub;
  {
    NotificationBus bus;
    sub = bus.Subscribe("n", [](const nlohmann::json&) {});
  }
  sub.Cancel();  // no bus to reach: nothing happens
}

}  // namespace
}  // namespace platform::notifications

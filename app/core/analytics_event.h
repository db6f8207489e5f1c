#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace core {

// One product-analytics event: its wire name and its properties.
struct AnalyticsEvent {
  std::string name;
  nlohmann::json properties = nlohmann::json::object();

  static AnalyticsEvent loggedOut();
};

}  // namespace core

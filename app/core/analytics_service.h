#pragma once

#include <functional>

#include "app/core/analytics_event.h"

namespace core {

class Dependencies;

// Product analytics: events queued in memory and on disk, sent in batches while signed in.
// Main thread.
class AnalyticsService {
 public:
  AnalyticsService();
  ~AnalyticsService();

  void start(Dependencies& dependencies);
  void track(const AnalyticsEvent& event);
  // Calls `done` when the running or a new flush has ended.
  void flush(std::function<void()> done);
  void resetForLogout();
};

}  // namespace core

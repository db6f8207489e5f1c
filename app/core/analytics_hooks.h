#pragma once

#include "app/core/analytics_service.h"
#include "app/core/app_context.h"

namespace core {

// Connects product analytics to the app context: started when the context is created, and at
// sign-out "logged_out" recorded and flushed before the sign-in is deleted, the queue and the
// analytics session reset after. `analytics` must outlive the app context.
void ConnectAnalytics(AnalyticsService& analytics, AppContext::Hooks& hooks);

}  // namespace core

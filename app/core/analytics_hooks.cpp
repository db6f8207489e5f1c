#include "app/core/analytics_hooks.h"

#include "app/core/dependencies.h"

namespace core {

void ConnectAnalytics(AnalyticsService& analytics, AppContext::Hooks& hooks) {
  hooks.startAnalytics = [&analytics](Dependencies& dependencies) {
    dependencies.analytics = &analytics;
    analytics.start(dependencies);
  };
  hooks.session.recordLogoutAndFlushAnalytics = [&analytics](std::function<void()> done) {
    analytics.track(AnalyticsEvent::loggedOut());
    analytics.flush(std::move(done));
  };
  hooks.session.resetAnalyticsForLogout = [&analytics] { analytics.resetForLogout(); };
}

}  // namespace core

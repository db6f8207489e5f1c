#include "virir/internal/subscriptionusage/collector.h"

namespace subscriptionusage {

entities::Ref<entities::SubscriptionUsageArtifact> Collector::Read(const base::Context&) {
  return nullptr;
}

std::string Summary(const entities::SubscriptionUsageArtifact*) { return ""; }

}  // namespace subscriptionusage

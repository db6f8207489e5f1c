#pragma once

// What the agent shows of a usage snapshot: the short text for the model and the "Connected
// usage" artifact card.

#include <string>
#include <vector>

#include "virir/internal/entities/artifact.h"

namespace subscriptionusage {

// The title and replace-key prefix of the usage card.
inline constexpr std::string_view kArtifactTitle = "Connected usage";
inline constexpr std::string_view kReplaceKeyPrefix = "subscription_usage/";

// The text summary, line by line: "Connected usage snapshot on %s, checked %s." and then one
// line per provider entry (or "No providers are connected in this session."). Empty for no
// snapshot.
std::string Summary(const entities::SubscriptionUsageArtifact* snapshot);

// The card to show: one artifact titled "Connected usage" whose replace key is
// "subscription_usage/" and the workstation id, holding the snapshot, when the snapshot has at
// least one provider entry; none otherwise.
std::vector<entities::Ref<entities::Artifact>> Artifact(
    const entities::Ref<entities::SubscriptionUsageArtifact>& snapshot);

// `value` as the summary prints an amount: the shortest decimal form, in exponent form
// ("1e+06") from a million up and below 0.0001.
std::string FormatAmount(double value);

}  // namespace subscriptionusage

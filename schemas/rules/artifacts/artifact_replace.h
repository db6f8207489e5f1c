#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/repeated_ptr_field.h>

#include "common/v1/artifact_types.pb.h"

// Replacement: a later artifact with the same non-empty `replace_key` takes an earlier one's
// place. An empty key replaces nothing and is replaced by nothing.
namespace rules::artifacts {

// The replace keys direri-agent forms for charts, usage and the theme preview. A chart without a
// key, or usage without a workstation id, gets no key.
std::string ChartReplaceKey(std::string_view chart_key);
std::string SubscriptionUsageReplaceKey(std::string_view workstation_id);
inline constexpr std::string_view kThemePreviewReplaceKey = "direri.theme_preview";

// Adds `artifact` to a list not yet sent (a coding turn's pending artifacts, or one message's
// artifact list): it takes the place of the first artifact with the same non-empty key, and any
// further ones with that key are removed; otherwise it goes at the end.
void AddOrReplaceArtifact(google::protobuf::RepeatedPtrField<common::v1::Artifact>& list,
                          common::v1::Artifact artifact);

// For the replace keys of a session's artifacts in the order they came, true for each one that a
// later artifact with the same non-empty key superseded (and that a reader hides).
std::vector<bool> SupersededArtifacts(std::span<const std::string_view> keys_in_order);

}  // namespace rules::artifacts

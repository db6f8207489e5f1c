#include "schemas/rules/artifacts/artifact_replace.h"

#include <unordered_set>

namespace rules::artifacts {

std::string ChartReplaceKey(std::string_view chart_key) {
  return chart_key.empty() ? std::string() : "chart/" + std::string(chart_key);
}

std::string SubscriptionUsageReplaceKey(std::string_view workstation_id) {
  return workstation_id.empty() ? std::string()
                                : "subscription_usage/" + std::string(workstation_id);
}

void AddOrReplaceArtifact(google::protobuf::RepeatedPtrField<common::v1::Artifact>& list,
                          common::v1::Artifact artifact) {
  const std::string key = artifact.replace_key();
  if (key.empty()) {
    *list.Add() = std::move(artifact);
    return;
  }
  int place = -1;
  for (int i = 0; i < list.size();) {
    if (list[i].replace_key() != key) {
      ++i;
    } else if (place < 0) {
      place = i++;
    } else {
      list.DeleteSubrange(i, 1);
    }
  }
  if (place < 0) {
    *list.Add() = std::move(artifact);
  } else {
    list[place] = std::move(artifact);
  }
}

std::vector<bool> SupersededArtifacts(std::span<const std::string_view> keys_in_order) {
  std::vector<bool> superseded(keys_in_order.size(), false);
  std::unordered_set<std::string_view> later;
  for (size_t i = keys_in_order.size(); i-- > 0;) {
    const std::string_view key = keys_in_order[i];
    if (key.empty()) continue;
    if (!later.insert(key).second) superseded[i] = true;
  }
  return superseded;
}

}  // namespace rules::artifacts

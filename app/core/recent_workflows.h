#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/gud_service.h"
#include "app/core/keychain_item.h"
#include "base/error.h"

namespace core {

// A recently started workflow, as the dashboard offers it again.
struct RecentWorkflow {
  std::string id;
  std::string title;
  std::optional<std::string> piRepoKey;
  // The workflow's avatar description, kept as the server gave it.
  std::optional<nlohmann::json> avatarIconMetadata;
  std::optional<bool> voiceStreamingEnabled;
  std::optional<std::string> claudeCodeRepoKey;
  std::optional<std::string> codexRepoKey;
  std::optional<std::string> antigravityRepoKey;
  std::optional<std::string> primeVirirRepoKey;

  nlohmann::json ToJSON() const;
  static base::Result<RecentWorkflow> FromJSON(const nlohmann::json& value);

  bool operator==(const RecentWorkflow&) const = default;
};

// The signed-in user's recent workflows, kept per user under "recentWorkflows".
struct RecentWorkflows {
  std::vector<RecentWorkflow> workflows;

  nlohmann::json ToJSON() const;
  static base::Result<RecentWorkflows> FromJSON(const nlohmann::json& value);

  // None without a user, when nothing is stored or when it does not decode.
  static std::optional<RecentWorkflows> load(KeychainItem& keychain, const GUDService& gud);
  // Without a user (or with a blank id) nothing is stored and nothing fails; the store's
  // failure is returned.
  base::Result<void> save(KeychainItem& keychain, const GUDService& gud) const;
  // Removes the user's entry (nothing without a user).
  static base::Result<void> clear(KeychainItem& keychain, const GUDService& gud);

  bool operator==(const RecentWorkflows&) const = default;
};

}  // namespace core

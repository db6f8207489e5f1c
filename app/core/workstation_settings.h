#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/gud_service.h"
#include "app/core/keychain_item.h"
#include "base/error.h"

namespace core {

// This computer's workstation settings, kept per user under "workstationSettings". The entries
// of `defaultRepoPaths` (repository paths) stay JSON objects until their record exists.
struct WorkstationSettings {
  std::string deviceName;
  nlohmann::json defaultRepoPaths = nlohmann::json::array();
  std::optional<std::string> workstationUse;

  nlohmann::json ToJSON() const;
  static base::Result<WorkstationSettings> FromJSON(const nlohmann::json& value);

  // The signed-in (cached last) user's settings; none without a user, when nothing is stored or
  // when it does not decode. Loads never write.
  static std::optional<WorkstationSettings> load(KeychainItem& keychain, const GUDService& gud);
  static std::optional<std::string> savedDeviceName(KeychainItem& keychain, const GUDService& gud);
  // Fails with KeychainItem::kUndefinedService without a user (or with a blank id), and with the
  // store's error when the settings cannot be stored.
  base::Result<void> save(KeychainItem& keychain, const GUDService& gud) const;

  bool operator==(const WorkstationSettings&) const = default;
};

}  // namespace core

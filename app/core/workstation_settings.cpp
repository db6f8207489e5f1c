#include "app/core/workstation_settings.h"

#include "base/text.h"
#include "platform/json/coder.h"

namespace core {

nlohmann::json WorkstationSettings::ToJSON() const {
  nlohmann::json value = {{"deviceName", deviceName}, {"defaultRepoPaths", defaultRepoPaths}};
  if (workstationUse) value["workstationUse"] = *workstationUse;
  return value;
}

base::Result<WorkstationSettings> WorkstationSettings::FromJSON(const nlohmann::json& value) {
  auto name = platform::json::RequiredString(value, "deviceName");
  if (!name) return std::unexpected(name.error());
  auto paths = value.find("defaultRepoPaths");
  if (paths == value.end() || !paths->is_array()) {
    return base::Fail("missing or invalid \"defaultRepoPaths\"");
  }
  for (const auto& path : *paths) {
    if (!path.is_object()) return base::Fail("missing or invalid \"defaultRepoPaths\"");
  }
  auto use = platform::json::OptionalString(value, "workstationUse");
  if (!use) return std::unexpected(use.error());
  return WorkstationSettings{std::move(*name), *paths, std::move(*use)};
}

std::optional<WorkstationSettings> WorkstationSettings::load(KeychainItem& keychain,
                                                             const GUDService& gud) {
  auto user = keychain.lastLoggedInUser();
  if (!user) return std::nullopt;
  return gud.readCodable<WorkstationSettings>(user->id, GUDService::Key::workstationSettings);
}

std::optional<std::string> WorkstationSettings::savedDeviceName(KeychainItem& keychain,
                                                                const GUDService& gud) {
  auto settings = load(keychain, gud);
  if (!settings) return std::nullopt;
  return settings->deviceName;
}

base::Result<void> WorkstationSettings::save(KeychainItem& keychain, const GUDService& gud) const {
  auto user = keychain.lastLoggedInUser();
  if (!user || base::IsBlank(user->id)) {
    return base::Fail(KeychainItem::kUndefinedService,
                      "no signed-in user to keep the workstation settings for");
  }
  return gud.writeUserJSON(user->id, ToJSON(), GUDService::Key::workstationSettings);
}

}  // namespace core

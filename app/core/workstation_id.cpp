#include "app/core/workstation_id.h"

#include "base/text.h"
#include "schemas/rules/ids/ulid.h"

namespace core {

std::optional<std::string> loadWorkstationID(KeychainItem& keychain, const GUDService& gud) {
  auto user = keychain.lastLoggedInUser();
  if (!user) return std::nullopt;
  auto stored = gud.readJSON(user->id, GUDService::Key::workstationID);
  if (!stored || !stored->is_string()) return std::nullopt;
  auto trimmed = base::TrimSpace(stored->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

base::Result<std::string> ensureWorkstationID(KeychainItem& keychain, const GUDService& gud,
                                              const rules::ids::Clock& clock,
                                              const rules::ids::RandomSource& random) {
  if (auto stored = loadWorkstationID(keychain, gud)) return std::move(*stored);
  auto user = keychain.lastLoggedInUser();
  if (!user || base::IsBlank(user->id)) {
    return base::Fail(KeychainItem::kUndefinedService,
                      "no signed-in user to keep a workstation id for");
  }
  auto id = rules::ids::UlidGenerator(clock, random).NextText();
  auto stored = gud.writeUserJSON(user->id, id, GUDService::Key::workstationID);
  if (!stored) return std::unexpected(stored.error().Wrap("could not keep the workstation id"));
  return id;
}

}  // namespace core

#include "schemas/rules/addons/addon_credentials.h"

#include <fmt/format.h>

namespace rules::addons {

std::vector<::addons::v1::AddonCredential> MissingCredentials(
    const ::addons::v1::Addon& addon, const std::set<std::string, std::less<>>& held) {
  std::vector<::addons::v1::AddonCredential> missing;
  for (const auto& credential : addon.credentials()) {
    if (!held.contains(credential.name())) missing.push_back(credential);
  }
  return missing;
}

std::string MissingCredentialsMessage(std::string_view addon_name,
                                      const std::vector<::addons::v1::AddonCredential>& missing) {
  std::string list;
  for (const auto& credential : missing) {
    if (!list.empty()) list += ", ";
    list += fmt::format("{} ({})", credential.name(), credential.title());
  }
  return fmt::format(
      "the {} add-on needs credentials this Mac doesn't have yet: {}. The workflow's setup saves "
      "them, by signing the user in when the add-on does that itself; a credential the user can "
      "copy they can also add in Direri, AI Providers → Other, under that name",
      addon_name, list);
}

}  // namespace rules::addons

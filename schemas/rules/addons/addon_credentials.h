#pragma once

// The credentials an add-on declares and which of them this Mac lacks.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "addons/v1/addons_types.pb.h"

namespace rules::addons {

// The declared credentials whose names are not among `held`, in declared order. An add-on that
// declares none never lacks any.
std::vector<::addons::v1::AddonCredential> MissingCredentials(
    const ::addons::v1::Addon& addon, const std::set<std::string, std::less<>>& held);

// "the %s add-on needs credentials this Mac doesn't have yet: %s. ..." with each missing
// credential as "name (title)", joined with ", ".
std::string MissingCredentialsMessage(std::string_view addon_name,
                                      const std::vector<::addons::v1::AddonCredential>& missing);

}  // namespace rules::addons

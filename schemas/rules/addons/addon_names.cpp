#include "schemas/rules/addons/addon_names.h"

#include <fmt/format.h>

#include "base/go_format.h"

namespace rules::addons {

bool IsAddonName(std::string_view name) {
  if (name.empty() || name.size() > 40) return false;
  if (name[0] < 'a' || name[0] > 'z') return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

base::Result<void> CheckAddonName(std::string_view name) {
  if (IsAddonName(name)) return {};
  return base::Fail(kNotAnAddonName, fmt::format("{} is not an add-on name", base::Quote(name)));
}

bool IsSafeCredentialName(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  if (name[0] >= '0' && name[0] <= '9') return false;
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
      return false;
    }
  }
  for (std::string_view reserved :
       {"PATH", "HOME", "USER", "LOGNAME", "SHELL", "TMPDIR", "IFS", "ACCESS_TOKEN", "NO_COLOR"}) {
    if (name == reserved) return false;
  }
  for (std::string_view prefix : {"DYLD_", "LD_", "DIRERI_"}) {
    if (name.starts_with(prefix)) return false;
  }
  return true;
}

}  // namespace rules::addons

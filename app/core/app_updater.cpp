#include "app/core/app_updater.h"

#include <charconv>
#include <utility>
#include <vector>

#include "base/private_dir.h"
#include "platform/process/spawn.h"
#include "platform/updates/install.h"

extern char** environ;

namespace core {

namespace {

std::optional<std::string> Text(const BundleInfo& bundle, std::string_view key) {
  const auto found = bundle.values.find(key);
  if (found == bundle.values.end() || !found->second.is_string()) return std::nullopt;
  return found->second.get<std::string>();
}

base::Result<void> Relaunch(const std::filesystem::path& executable, UpdateHost& host) {
  platform::process::SpawnRequest request;
  request.argv = {executable.string()};
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    request.env.emplace_back(*entry);
  }
  auto spawned = platform::process::Spawn(request);
  if (!spawned) return std::unexpected(spawned.error());
  host.terminate();
  return {};
}

}  // namespace

UpdaterSettings AppUpdaterSettings(const BundleInfo& bundle, UpdateHost& host) {
  UpdaterSettings settings;
  settings.feedURL = Text(bundle, kUpdateFeedURLKey).value_or(std::string(kDefaultUpdateFeedURL));
  settings.publicKey =
      Text(bundle, kUpdatePublicKeyKey).value_or(std::string(kDefaultUpdatePublicKey));
  settings.host = platform::updates::CurrentHost();
  if (auto build = Text(bundle, "CFBundleVersion")) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(build->data(), build->data() + build->size(), value);
    if (ec == std::errc() && end == build->data() + build->size()) settings.host.build = value;
  }
  if (auto installation =
          platform::updates::LocateInstallation(platform::updates::RunningExecutable())) {
    settings.installation = *installation;
  } else {
    settings.installation.package_managed = true;  // unknown: never touch it
  }
  if (auto dir = base::PrivateDir()) {
    const auto downloads = *dir / "updates";
    if (base::EnsurePrivateDir(downloads)) settings.downloads = downloads;
  }
  settings.relaunch = [&host](const std::filesystem::path& executable) {
    return Relaunch(executable, host);
  };
  return settings;
}

}  // namespace core

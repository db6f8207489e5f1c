#include "schemas/rules/addons/addon_downloads.h"

#include <fmt/format.h>

#include "base/go_format.h"
#include "schemas/rules/addons/addon_names.h"

namespace rules::addons {

base::Error AddonLookupError(grpc::StatusCode status, std::string_view name,
                             std::string_view call_error) {
  switch (status) {
    case grpc::StatusCode::NOT_FOUND:
      return base::Error(kNoSuchAddon, fmt::format("there is no {} add-on", base::Quote(name)));
    case grpc::StatusCode::PERMISSION_DENIED:
      return base::Error(kAddonNotGranted,
                         fmt::format("this Direri account doesn't have the {} add-on; the Direri "
                                     "team grants add-ons to accounts",
                                     base::Quote(name)));
    default:
      return base::Error(
          fmt::format("could not ask Direri for the {} add-on: {}", base::Quote(name), call_error));
  }
}

base::Result<::addons::v1::Addon> CheckAddonDescription(
    std::string_view asked_name, const ::addons::v1::GetAddonDownloadResponse& reply) {
  bool usable = reply.has_addon() && reply.addon().name() == asked_name &&
                media::IsSha256Hex(reply.addon().sha256());
  if (usable) {
    for (const auto& credential : reply.addon().credentials()) {
      if (!IsSafeCredentialName(credential.name())) usable = false;
    }
  }
  if (!usable) {
    return base::Fail(kUnusableAddonDescription,
                      fmt::format("Direri returned an unusable description of the {} add-on",
                                  base::Quote(asked_name)));
  }
  return reply.addon();
}

base::Error AddonDownloadError(std::string_view name, const base::Error& cause) {
  return cause.Wrap(kAddonDownloadFailed,
                    fmt::format("could not download the {} add-on", base::Quote(name)));
}

base::Result<media::HttpRequestPlan> AddonBuildRequest(
    std::string_view name, const ::addons::v1::GetAddonDownloadResponse& reply,
    media::UrlPolicy policy) {
  auto plan = media::PlanDownload(reply.download_target(), media::DownloadStyle::kPlainGet, policy);
  if (!plan) return std::unexpected(AddonDownloadError(name, plan.error()));
  return plan;
}

base::Result<void> CheckAddonBuildStatus(int http_status) {
  if (http_status == 200) return {};
  return base::Fail(fmt::format("the download returned HTTP {}", http_status));
}

AddonBuildVerifier::AddonBuildVerifier(std::string published_sha256)
    : published_(std::move(published_sha256)) {}

base::Result<void> AddonBuildVerifier::Update(std::string_view part) {
  if (!too_large_) {
    const auto room = kMaxAddonBuildBytes - received_;
    if (static_cast<std::uint64_t>(part.size()) > static_cast<std::uint64_t>(room)) {
      too_large_ = true;
    } else {
      hasher_.Update(part);
      received_ += static_cast<std::int64_t>(part.size());
    }
  }
  if (too_large_) return base::Fail("the file is larger than an add-on can be");
  return {};
}

base::Result<void> AddonBuildVerifier::Finish() {
  if (too_large_) return base::Fail("the file is larger than an add-on can be");
  const std::string digest = hasher_.FinishHex();
  if (digest != published_) {
    return base::Fail(
        fmt::format("the file's SHA-256 is {}, not the {} Direri published", digest, published_));
  }
  return {};
}

std::vector<std::string> OtherBuilds(const std::vector<std::string>& entries,
                                     std::string_view current_sha256) {
  std::vector<std::string> others;
  for (const std::string& entry : entries) {
    if (entry != current_sha256 && media::IsSha256Hex(entry)) others.push_back(entry);
  }
  return others;
}

}  // namespace rules::addons

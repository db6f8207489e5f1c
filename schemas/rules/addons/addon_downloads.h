#pragma once

// Fetching an add-on's current build: the checks of the catalogue's answer, the request for
// the build, and the checks of the downloaded bytes. The build on the Mac is replaced only by
// bytes that passed every check.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <grpcpp/support/status_code_enum.h>

#include "addons/v1/addons_api.pb.h"
#include "addons/v1/addons_types.pb.h"
#include "base/error.h"
#include "schemas/rules/media/sha256_hex.h"
#include "schemas/rules/media/transfer_targets.h"

namespace rules::addons {

// The largest build accepted (50 MiB).
inline constexpr std::int64_t kMaxAddonBuildBytes = 52'428'800;

inline constexpr base::ErrorKind kNoSuchAddon{"no such add-on"};
inline constexpr base::ErrorKind kAddonNotGranted{"add-on not granted"};
inline constexpr base::ErrorKind kUnusableAddonDescription{"unusable add-on description"};
inline constexpr base::ErrorKind kAddonDownloadFailed{"add-on download failed"};

// The error of a failed GetAddonDownload call for `name`, by its status: NOT_FOUND "there is no
// %q add-on"; PERMISSION_DENIED "this Direri account doesn't have the %q add-on; the Direri
// team grants add-ons to accounts"; any other "could not ask Direri for the %q add-on: %w"
// with the call's error text.
base::Error AddonLookupError(grpc::StatusCode status, std::string_view name,
                             std::string_view call_error);

// The add-on of a successful answer to GetAddonDownload for `asked_name`: present, of that
// name, with a `sha256` of 64 lower-case hexadecimal digits and credentials whose names can be
// handed to it. Otherwise "Direri returned an unusable description of the %q add-on", and
// nothing is downloaded.
base::Result<::addons::v1::Addon> CheckAddonDescription(
    std::string_view asked_name, const ::addons::v1::GetAddonDownloadResponse& reply);

// The request for the build: a plain GET of the target's address (its method and header
// fields are not used). Fails, as "could not download the %q add-on: %w", without a target or
// with an address that is not https (http where `policy` allows it).
base::Result<media::HttpRequestPlan> AddonBuildRequest(
    std::string_view name, const ::addons::v1::GetAddonDownloadResponse& reply,
    media::UrlPolicy policy);

// "could not download the %q add-on: %w", of kind kAddonDownloadFailed.
base::Error AddonDownloadError(std::string_view name, const base::Error& cause);

// The answer's status: anything but 200 fails with "the download returned HTTP %d".
base::Result<void> CheckAddonBuildStatus(int http_status);

// Checks the body of a build while it arrives: its size and its SHA-256.
class AddonBuildVerifier {
 public:
  explicit AddonBuildVerifier(std::string published_sha256);

  // The next part of the body. Fails as soon as more than 52,428,800 bytes have arrived: "the
  // file is larger than an add-on can be"; the caller stops reading then.
  base::Result<void> Update(std::string_view part);

  // After the whole body: "the file's SHA-256 is %s, not the %s Direri published" when the
  // digest differs.
  base::Result<void> Finish();

  std::int64_t received() const { return received_; }

 private:
  std::string published_;
  media::Sha256Hasher hasher_;
  std::int64_t received_ = 0;
  bool too_large_ = false;
};

// The build folders to remove after `current_sha256` is installed: every entry of the
// add-on's folder that is a build folder (named by a SHA-256) of another build. Other entries
// (state, runs, hand-back folders) are never among them.
std::vector<std::string> OtherBuilds(const std::vector<std::string>& entries,
                                     std::string_view current_sha256);

}  // namespace rules::addons

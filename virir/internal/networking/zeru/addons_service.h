#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addons/v1/addons_types.pb.h"
#include "base/context.h"
#include "base/error.h"
#include "schemas/services/client.h"
#include "virir/internal/networking/zeru/access_token.h"

namespace zeru {

// Where to fetch an add-on's current build. The target's method, headers and expiry are not
// passed on.
struct AddonDownload {
  std::optional<addons::v1::Addon> Addon;  // absent when the answer carries none
  std::string DownloadURL;                 // empty when no target came back
};

// The agent's client of the add-ons service: the add-ons granted to the account.
class AddonsService {
 public:
  AddonsService(std::shared_ptr<grpc::ChannelInterface> channel,
                std::shared_ptr<AccessToken> token);

  // "ListAddons: %w".
  base::Result<std::vector<addons::v1::Addon>> ListAddons(const base::Context& ctx) const;
  // "GetAddonDownload: %w".
  base::Result<AddonDownload> GetAddonDownload(const base::Context& ctx,
                                               const std::string& name) const;

 private:
  services::Client client_;
  std::shared_ptr<AccessToken> token_;
};

}  // namespace zeru

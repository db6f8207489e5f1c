#include "virir/internal/networking/zeru/addons_service.h"

#include <utility>

#include "addons/v1/addons_api.grpc.pb.h"
#include "virir/internal/networking/zeru/call.h"

namespace zeru {

AddonsService::AddonsService(std::shared_ptr<grpc::ChannelInterface> channel,
                             std::shared_ptr<AccessToken> token)
    : client_(services::MakeClient<addons::v1::AddonsAPI>(std::move(channel))),
      token_(std::move(token)) {}

base::Result<std::vector<addons::v1::Addon>> AddonsService::ListAddons(
    const base::Context& ctx) const {
  const addons::v1::ListAddonsRequest request;
  auto response =
      Call<addons::v1::ListAddonsResponse>(client_, "ListAddons", request, ctx, *token_);
  if (!response) return base::Wrap(response, "ListAddons");
  return std::vector<addons::v1::Addon>(response->addons().begin(), response->addons().end());
}

base::Result<AddonDownload> AddonsService::GetAddonDownload(const base::Context& ctx,
                                                            const std::string& name) const {
  addons::v1::GetAddonDownloadRequest request;
  request.set_name(name);
  auto response = Call<addons::v1::GetAddonDownloadResponse>(client_, "GetAddonDownload", request,
                                                             ctx, *token_);
  if (!response) return base::Wrap(response, "GetAddonDownload");
  AddonDownload download;
  if (response->has_addon()) download.Addon = std::move(*response->mutable_addon());
  if (response->has_download_target()) {
    download.DownloadURL = response->download_target().download_url();
  }
  return download;
}

}  // namespace zeru

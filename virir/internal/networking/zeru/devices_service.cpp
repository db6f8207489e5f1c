#include "virir/internal/networking/zeru/devices_service.h"

#include <utility>

#include "devices/v1/devices_api.grpc.pb.h"
#include "virir/internal/networking/zeru/call.h"

namespace zeru {

DevicesService::DevicesService(std::shared_ptr<grpc::ChannelInterface> channel,
                               std::shared_ptr<AccessToken> token)
    : client_(services::MakeClient<devices::v1::DevicesAPI>(std::move(channel))),
      token_(std::move(token)) {}

base::Result<std::vector<devices::v1::Device>> DevicesService::GetDevices(
    const base::Context& ctx) const {
  const devices::v1::GetDevicesRequest request;
  auto response =
      Call<devices::v1::GetDevicesResponse>(client_, "GetDevices", request, ctx, *token_);
  if (!response) return base::Wrap(response, "GetDevices");
  return std::vector<devices::v1::Device>(response->devices().begin(), response->devices().end());
}

}  // namespace zeru

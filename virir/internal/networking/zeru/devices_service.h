#pragma once

#include <memory>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "devices/v1/devices_types.pb.h"
#include "schemas/services/client.h"
#include "virir/internal/networking/zeru/access_token.h"

namespace zeru {

// The agent's client of the devices service: the account's app installations.
class DevicesService {
 public:
  DevicesService(std::shared_ptr<grpc::ChannelInterface> channel,
                 std::shared_ptr<AccessToken> token);

  // Every device of the account, in the server's order. "GetDevices: %w".
  base::Result<std::vector<devices::v1::Device>> GetDevices(const base::Context& ctx) const;

 private:
  services::Client client_;
  std::shared_ptr<AccessToken> token_;
};

}  // namespace zeru

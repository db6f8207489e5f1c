#include "virir/internal/networking/zeru/call.h"

#include "virir/core/grpc/metadata.h"

namespace zeru {

services::CallOptions AuthOptions(const base::Context& context, const AccessToken& token) {
  services::CallOptions options;
  options.metadata.emplace_back(std::string(core::grpc::metadata::kAuthorization),
                                std::string(core::grpc::metadata::kBearerPrefix) + token.Value());
  options.context = context;
  return options;
}

}  // namespace zeru

#include "virir/internal/networking/dial.h"

#include "virir/core/grpc/metadata.h"
#include "virir/internal/networking/environment.h"

namespace networking {

base::Result<core::grpc::InterceptorFactory> NewBuildInterceptor(const std::string& client_build) {
  if (client_build.empty()) return nullptr;
  namespace metadata = core::grpc::metadata;
  base::Result<core::grpc::InterceptorFactory> pairs = core::grpc::NewMetadataInterceptor({
      {std::string(metadata::kDireriClient), std::string(metadata::kAgentClientName)},
      {std::string(metadata::kDireriBuild), client_build},
  });
  if (!pairs) return pairs;
  return core::grpc::UnaryOnly(*std::move(pairs));
}

base::Result<std::shared_ptr<::grpc::Channel>> Dial(const Config& config) {
  core::grpc::ServiceMeshConfig mesh;
  mesh.ServiceName = config.ServiceName;
  mesh.Endpoint = std::string(AddressesFor(config.Environment).GrpcTarget);
  mesh.UseTLS = config.UseTLS;
  base::Result<core::grpc::InterceptorFactory> build = NewBuildInterceptor(config.ClientBuild);
  if (!build) return std::unexpected(build.error().Wrap("invalid ClientBuild"));
  if (*build) mesh.Interceptors.push_back(*std::move(build));
  return core::grpc::NewServiceMeshClient(std::move(mesh));
}

}  // namespace networking

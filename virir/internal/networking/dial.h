#pragma once

#include <grpcpp/channel.h>

#include <memory>

#include "base/error.h"
#include "virir/core/grpc/service_mesh.h"
#include "virir/internal/networking/config.h"

// Dialling the agent's one connection to the server.
namespace networking {

// The interceptor that adds "x-direri-client: virir" and "x-direri-build: <client_build>" to
// unary calls; nothing when `client_build` is empty, so neither is sent. A build that cannot be
// sent as metadata fails with core::grpc::NewMetadataInterceptor's error.
base::Result<core::grpc::InterceptorFactory> NewBuildInterceptor(const std::string& client_build);

// Dials the environment's gRPC target (see environment.h) with the configuration's service name
// and TLS choice, and the build interceptor after the service-mesh one. Does not wait for the
// server: an unreachable one shows up as errors of the first calls. Fails with "invalid
// ClientBuild: %w" for a build that cannot be sent, else with the dialler's error unchanged (an
// empty service name gives "Missing parameter: ServiceName").
base::Result<std::shared_ptr<::grpc::Channel>> Dial(const Config& config);

}  // namespace networking

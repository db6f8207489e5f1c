#pragma once

#include <string_view>

// The call metadata of the server's API as the agent sends it. Keys are lower case, as gRPC
// sends them.
namespace core::grpc::metadata {

// "Bearer " followed by the access token.
inline constexpr std::string_view kAuthorization = "authorization";
inline constexpr std::string_view kBearerPrefix = "Bearer ";
// The calling service's name, on every call.
inline constexpr std::string_view kServiceCluster = "x-service-cluster";
// The calling program and the desktop application's build, on unary calls when a build is
// known; the two travel together.
inline constexpr std::string_view kDireriClient = "x-direri-client";
inline constexpr std::string_view kDireriBuild = "x-direri-build";
// The value of kDireriClient that names direri-agent.
inline constexpr std::string_view kAgentClientName = "virir";

}  // namespace core::grpc::metadata

#pragma once

#include <grpcpp/channel.h>
#include <grpcpp/support/client_interceptor.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

// The gRPC client connection to the server: every call carries the calling service's name as
// "x-service-cluster", unary calls also pass the configured interceptors.
namespace core::grpc {

using InterceptorFactory = std::shared_ptr<::grpc::experimental::ClientInterceptorFactoryInterface>;

struct ServiceMeshConfig {
  // Sent as "x-service-cluster" with every call; required.
  std::string ServiceName{};
  // "host:port", or an address that begins with "http" ("https://api.example.com:443");
  // required.
  std::string Endpoint{};
  // Run on unary calls only, after the service-mesh interceptor, in list order.
  std::vector<InterceptorFactory> Interceptors{};
  // TLS with the system's trusted roots, or plain text.
  bool UseTLS = false;
};

// Interceptors that add `pairs` to the outgoing metadata of every call, after what the caller
// and earlier interceptors set. Pairs that cannot be sent fail here, with
// services::CheckMetadata's error, instead of ending the process when a call starts.
base::Result<InterceptorFactory> NewMetadataInterceptor(
    std::vector<std::pair<std::string, std::string>> pairs);

// The service-mesh interceptor: "x-service-cluster" = `service_name` on unary and streaming
// calls alike, exactly once per call; NewMetadataInterceptor's error for a name that cannot be
// sent.
base::Result<InterceptorFactory> NewServiceMeshInterceptor(std::string service_name);

// `factory` limited to unary calls: it makes no interceptor for streaming calls.
InterceptorFactory UnaryOnly(InterceptorFactory factory);

// The dial target of an endpoint. An endpoint whose lower-cased text begins with "http" is read
// as a URL and becomes its host and port joined by ":" (scheme, path and query dropped; no
// default port, so "https://host" gives "host:"; an IPv6 host keeps its brackets). Any other
// endpoint is the target unchanged. A URL that cannot be read fails with
// "error parsing endpoint: <reason>".
base::Result<std::string> TargetOf(std::string_view endpoint);

// Opens the connection without waiting for it: failures to reach the server show up on the
// first calls. Fails with core::errors' missing-parameter error naming "cfg", "Endpoint" or
// "ServiceName" (checked in this order), with "invalid ServiceName: %w" for a name that cannot
// be sent as metadata (services::CheckMetadata), with TargetOf's error, or with the network error
// "Cannot complete the request" when no channel can be opened for the target. Keepalive pings
// go out after 30 s without activity, also with no call active.
base::Result<std::shared_ptr<::grpc::Channel>> NewServiceMeshClient(
    std::optional<ServiceMeshConfig> config);

}  // namespace core::grpc

#pragma once

#include <span>
#include <string_view>

// The server's addresses by environment, and whether the connection uses TLS. Environment names
// compare exactly ("Production" and "prod" are the local server's addresses).
namespace networking {

struct Addresses {
  // The environment's name; empty on the local row, which also serves every unknown name.
  std::string_view Environment;
  // What the gRPC connection is dialled to.
  std::string_view GrpcTarget;
  // The live channel's WebSocket scheme and host.
  std::string_view WebSocketScheme;
  std::string_view WebSocketHost;
  // The gRPC API's address as GetEndpoint hands it out.
  std::string_view Endpoint;
};

// The local server's address.
inline constexpr std::string_view kLocalAddress = "localhost:6000";

// The one environment whose connection is dialled in plain text.
inline constexpr std::string_view kLocalEnvironment = "local";

// Every row: staging, production, then the local server.
std::span<const Addresses> AddressTable();

// The row of `environment`, or the local row for any other name, "local" and "" included.
const Addresses& AddressesFor(std::string_view environment);

// Whether the connection of `environment` uses TLS: always, unless the name is exactly "local".
// The address table never decides it, so a misspelt environment ("Production", "prod", "") that
// falls back to the local address fails to connect instead of sending the token in clear.
bool UsesTLS(std::string_view environment);

}  // namespace networking

#pragma once

#include <span>
#include <string_view>

// The server's addresses by environment. Environment names compare exactly ("Production" and
// "prod" are the local server).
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
  // Whether the connection to this row's addresses uses TLS: the remote hosts do, the local
  // server speaks plain text.
  bool UseTLS;
};

// The local server's address.
inline constexpr std::string_view kLocalAddress = "localhost:6000";

// Every row: staging, production, then the local server.
std::span<const Addresses> AddressTable();

// The row of `environment`, or the local row for any other name, "local" and "" included.
const Addresses& AddressesFor(std::string_view environment);

}  // namespace networking

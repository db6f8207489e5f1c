#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "virir/internal/networking/config.h"

// The HTTP proxy that the environment names for a WebSocket address, the way programs on the
// user's machine read it: HTTP_PROXY for "ws", HTTPS_PROXY for "wss" (each also in lower case),
// minus the hosts that NO_PROXY lists. Local addresses never go through a proxy.
namespace networking {

// The environment variables read, spelled as the convention has them.
inline constexpr std::string_view kHttpProxyVariable = "HTTP_PROXY";
inline constexpr std::string_view kHttpsProxyVariable = "HTTPS_PROXY";
inline constexpr std::string_view kNoProxyVariable = "NO_PROXY";

// A proxy reached with HTTP CONNECT.
struct ProxyAddress {
  std::string host;  // name or address, without brackets
  std::string port;
  // "user:password" of the proxy URL, sent as Basic credentials; empty without a user part.
  std::string credentials;
};

// The proxy for `scheme` ("ws" or "wss") and the target `host` and `port`, or none for a direct
// connection. Fails with "invalid proxy address %q: %s" for a proxy URL that cannot be read or
// that names a scheme other than http.
base::Result<std::optional<ProxyAddress>> ProxyFor(std::string_view scheme, std::string_view host,
                                                   std::string_view port,
                                                   const EnvironmentLookup& environment);

}  // namespace networking

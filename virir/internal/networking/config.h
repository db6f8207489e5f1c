#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What the agent's one connection to the server, and the networking manager, are built from.
namespace networking {

struct Config {
  // Sent as "x-service-cluster" on every call; must not be empty.
  std::string ServiceName;
  // Dial with TLS, or in plain text. The helpers below set it unless the environment is exactly
  // "local" (UsesTLS in environment.h).
  bool UseTLS = false;
  // The initial bearer token.
  std::string AccessToken;
  // The signed-in user's id, used in live-channel subjects.
  std::string UserID;
  // "staging", "production", or anything else (the local server).
  std::string Environment;
  // The desktop application's build, sent as "x-direri-build" on unary calls; may be empty.
  std::string ClientBuild;
};

// The configuration of a session command, from the values of its launch configuration.
Config NewConfig(std::string service_name, std::string access_token, std::string user_id,
                 std::string environment, std::string client_build);

// Reads one environment variable; nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;
// The process environment.
std::optional<std::string> ProcessEnvironment(std::string_view name);

// The service name of the commands that act on the user's devices.
inline constexpr std::string_view kDeviceCommandServiceName = "direri-api";

// The configuration of a device command: the token from ACCESS_TOKEN, the environment from
// DIRERI_ENVIRONMENT without surrounding white space and in lower case, the service name
// "direri-api", no user id and no client build.
Config ConfigFromEnvironment(const EnvironmentLookup& lookup = ProcessEnvironment);

}  // namespace networking

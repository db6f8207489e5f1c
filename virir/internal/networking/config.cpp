#include "virir/internal/networking/config.h"

#include <cstdlib>
#include <utility>

#include "base/text.h"
#include "virir/internal/networking/environment.h"

namespace networking {

Config NewConfig(std::string service_name, std::string access_token, std::string user_id,
                 std::string environment, std::string client_build) {
  Config config;
  config.ServiceName = std::move(service_name);
  config.UseTLS = UsesTLS(environment);
  config.AccessToken = std::move(access_token);
  config.UserID = std::move(user_id);
  config.Environment = std::move(environment);
  config.ClientBuild = std::move(client_build);
  return config;
}

std::optional<std::string> ProcessEnvironment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

Config ConfigFromEnvironment(const EnvironmentLookup& lookup) {
  std::string token = lookup("ACCESS_TOKEN").value_or("");
  const std::string environment = lookup("DIRERI_ENVIRONMENT").value_or("");
  return NewConfig(std::string(kDeviceCommandServiceName), std::move(token), "",
                   base::AsciiLower(base::TrimSpace(environment)), "");
}

}  // namespace networking

#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace core {

// The build's information keys ("DireriAppEnvironment", "DireriURLScheme",
// "DireriFirebaseConfig", "CFBundleVersion", "CFBundleShortVersionString",
// "CFBundleIdentifier"), fixed when the program is built.
struct BundleInfo {
  std::map<std::string, nlohmann::json, std::less<>> values;

  // The running program's own keys.
  static const BundleInfo& Main();
  // A key's value when it is text.
  std::optional<std::string> String(std::string_view key) const;
};

// Which server the app talks to.
enum class AppEnvironment { production, staging, local };

std::string_view RawValue(AppEnvironment environment);
// "DireriAppEnvironment" of `bundle`: "production", "staging" or "local"; anything else
// (missing, another spelling, not text) is production.
AppEnvironment CurrentAppEnvironment(const BundleInfo& bundle = BundleInfo::Main());

// The app's URL scheme: "DireriURLScheme" when it is text, else "direri".
std::string AppURLScheme(const BundleInfo& bundle = BundleInfo::Main());

enum class APIEnvironmentType { production = 0, staging = 1, local = 2, ip = 3 };

std::optional<APIEnvironmentType> APIEnvironmentTypeFrom(int raw);
std::string_view Title(APIEnvironmentType type);

// The addresses of one environment's server.
struct APIEnvironment {
  explicit APIEnvironment(AppEnvironment environment);

  APIEnvironmentType type;
  AppEnvironment appEnvironment;
  std::map<APIEnvironmentType, std::string> apiURLs;  // "https://…", "http://localhost:6000"
  std::map<APIEnvironmentType, std::string>
      websocketURLs;  // "wss://…/ws", "ws://localhost:6000/ws"

  // The entries of this environment's type, when the tables have one.
  std::optional<std::string> apiURL() const;
  std::optional<std::string> websocketURL() const;
};

}  // namespace core

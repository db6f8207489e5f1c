#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace core {

// The build's information keys ("DireriAppEnvironment", "DireriURLScheme",
// "DireriFirebaseConfig", "CFBundleVersion", "CFBundleShortVersionString",
// "CFBundleIdentifier"), fixed when the program is built.
//
// The running program's keys are set when it is built (the CMake cache variables
// DIRERI_APP_ENVIRONMENT, DIRERI_URL_SCHEME, DIRERI_FIREBASE_CONFIG, DIRERI_BUNDLE_IDENTIFIER,
// DIRERI_VERSION and DIRERI_BUILD); tests build their own.
struct BundleInfo {
  static constexpr std::string_view kAppEnvironmentKey = "DireriAppEnvironment";
  static constexpr std::string_view kURLSchemeKey = "DireriURLScheme";
  static constexpr std::string_view kFirebaseConfigKey = "DireriFirebaseConfig";
  static constexpr std::string_view kVersionKey = "CFBundleVersion";
  static constexpr std::string_view kShortVersionKey = "CFBundleShortVersionString";
  static constexpr std::string_view kBundleIdentifierKey = "CFBundleIdentifier";

  std::map<std::string, nlohmann::json, std::less<>> values;

  // The running program's own keys.
  static const BundleInfo& Main();
  // A key's value when it is text.
  std::optional<std::string> String(std::string_view key) const;
  // "CFBundleIdentifier", or "" when the bundle has none. The secret store's service.
  std::string Identifier() const;
};

// Which server the app talks to.
enum class AppEnvironment { production, staging, local };

std::string_view RawValue(AppEnvironment environment);
// "DireriAppEnvironment" of `bundle`: "production", "staging" or "local"; anything else
// (missing, another spelling, not text) is production.
AppEnvironment CurrentAppEnvironment(const BundleInfo& bundle = BundleInfo::Main());

// The app's URL scheme: "DireriURLScheme" when it is text, else "direri".
std::string AppURLScheme(const BundleInfo& bundle = BundleInfo::Main());

// The base name of the Firebase options file in the app's resources: "DireriFirebaseConfig"
// when it is text, else "GoogleService-Info".
std::string FirebaseConfigName(const BundleInfo& bundle = BundleInfo::Main());

// The Firebase options: the JSON object in the file "<FirebaseConfigName>.json" of the app's
// resources folder. A missing or unreadable file fails with "<name>.json is missing from the
// app bundle" (the program stops with it); a file that is not a JSON object fails too.
base::Result<nlohmann::json> FirebaseOptions(const std::filesystem::path& resources,
                                             const BundleInfo& bundle = BundleInfo::Main());

enum class APIEnvironmentType { production = 0, staging = 1, local = 2, ip = 3 };

std::optional<APIEnvironmentType> APIEnvironmentTypeFrom(int raw);
// The display title of a server choice: "Production", "Staging", "Local", "IP".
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

#include "app/core/app_environment.h"

#include <fmt/format.h>

#include "base/posix/files.h"

namespace core {

namespace {

// The production and staging hosts are settings of the deployment; the local server is fixed.
constexpr std::string_view kProductionAPI = "https://grpc.direri.com";
constexpr std::string_view kStagingAPI = "https://grpc.staging.direri.com";
constexpr std::string_view kLocalAPI = "http://localhost:6000";
constexpr std::string_view kProductionWebsocket = "wss://live.direri.com/ws";
constexpr std::string_view kStagingWebsocket = "wss://live.staging.direri.com/ws";
constexpr std::string_view kLocalWebsocket = "ws://localhost:6000/ws";

#ifndef DIRERI_APP_ENVIRONMENT
#define DIRERI_APP_ENVIRONMENT "production"
#endif
#ifndef DIRERI_URL_SCHEME
#define DIRERI_URL_SCHEME "direri"
#endif
#ifndef DIRERI_FIREBASE_CONFIG
#define DIRERI_FIREBASE_CONFIG "GoogleService-Info"
#endif
#ifndef DIRERI_BUNDLE_IDENTIFIER
#define DIRERI_BUNDLE_IDENTIFIER "app.direri.Direri"
#endif
#ifndef DIRERI_VERSION
#define DIRERI_VERSION "0.0.0"
#endif
#ifndef DIRERI_BUILD
#define DIRERI_BUILD "0"
#endif

}  // namespace

const BundleInfo& BundleInfo::Main() {
  static const BundleInfo main{{
      {std::string(kAppEnvironmentKey), DIRERI_APP_ENVIRONMENT},
      {std::string(kURLSchemeKey), DIRERI_URL_SCHEME},
      {std::string(kFirebaseConfigKey), DIRERI_FIREBASE_CONFIG},
      {std::string(kBundleIdentifierKey), DIRERI_BUNDLE_IDENTIFIER},
      {std::string(kShortVersionKey), DIRERI_VERSION},
      {std::string(kVersionKey), DIRERI_BUILD},
  }};
  return main;
}

std::optional<std::string> BundleInfo::String(std::string_view key) const {
  auto it = values.find(key);
  if (it == values.end() || !it->second.is_string()) return std::nullopt;
  return it->second.get<std::string>();
}

std::string BundleInfo::Identifier() const { return String(kBundleIdentifierKey).value_or(""); }

std::string_view RawValue(AppEnvironment environment) {
  switch (environment) {
    case AppEnvironment::production:
      return "production";
    case AppEnvironment::staging:
      return "staging";
    case AppEnvironment::local:
      return "local";
  }
  return "production";
}

AppEnvironment CurrentAppEnvironment(const BundleInfo& bundle) {
  auto value = bundle.String(BundleInfo::kAppEnvironmentKey);
  if (value == "staging") return AppEnvironment::staging;
  if (value == "local") return AppEnvironment::local;
  return AppEnvironment::production;
}

std::string AppURLScheme(const BundleInfo& bundle) {
  return bundle.String(BundleInfo::kURLSchemeKey).value_or("direri");
}

std::string FirebaseConfigName(const BundleInfo& bundle) {
  return bundle.String(BundleInfo::kFirebaseConfigKey).value_or("GoogleService-Info");
}

base::Result<nlohmann::json> FirebaseOptions(const std::filesystem::path& resources,
                                             const BundleInfo& bundle) {
  // The options file is small; anything near this size is not one.
  constexpr std::size_t kMaxOptionsBytes = 256 * 1024;
  const auto name = FirebaseConfigName(bundle) + ".json";
  auto text = base::posix::ReadFile(resources / name, kMaxOptionsBytes);
  if (!text) {
    return std::unexpected(
        text.error().Wrap(fmt::format("{} is missing from the app bundle", name)));
  }
  auto options = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (options.is_discarded() || !options.is_object()) {
    return base::Fail(fmt::format("{} in the app bundle is not a JSON object", name));
  }
  return options;
}

std::optional<APIEnvironmentType> APIEnvironmentTypeFrom(int raw) {
  if (raw < 0 || raw > 3) return std::nullopt;
  return static_cast<APIEnvironmentType>(raw);
}

std::string_view Title(APIEnvironmentType type) {
  switch (type) {
    case APIEnvironmentType::production:
      return "Production";
    case APIEnvironmentType::staging:
      return "Staging";
    case APIEnvironmentType::local:
      return "Local";
    case APIEnvironmentType::ip:
      return "IP";
  }
  return "";
}

APIEnvironment::APIEnvironment(AppEnvironment environment)
    : type(static_cast<APIEnvironmentType>(static_cast<int>(environment))),
      appEnvironment(environment),
      apiURLs{{APIEnvironmentType::production, std::string(kProductionAPI)},
              {APIEnvironmentType::staging, std::string(kStagingAPI)},
              {APIEnvironmentType::local, std::string(kLocalAPI)}},
      websocketURLs{{APIEnvironmentType::production, std::string(kProductionWebsocket)},
                    {APIEnvironmentType::staging, std::string(kStagingWebsocket)},
                    {APIEnvironmentType::local, std::string(kLocalWebsocket)}} {}

std::optional<std::string> APIEnvironment::apiURL() const {
  auto it = apiURLs.find(type);
  if (it == apiURLs.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> APIEnvironment::websocketURL() const {
  auto it = websocketURLs.find(type);
  if (it == websocketURLs.end()) return std::nullopt;
  return it->second;
}

}  // namespace core

#include "app/core/app_environment.h"

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace core {
namespace {

BundleInfo With(std::string_view key, nlohmann::json value) {
  BundleInfo bundle;
  bundle.values.emplace(std::string(key), std::move(value));
  return bundle;
}

TEST(AppEnvironmentTest, EnvironmentFromTheBundle) {
  struct Case {
    nlohmann::json value;
    AppEnvironment expected;
  };
  const Case cases[] = {
      {"staging", AppEnvironment::staging},       {"local", AppEnvironment::local},
      {"production", AppEnvironment::production}, {"Staging", AppEnvironment::production},
      {" local", AppEnvironment::production},     {2, AppEnvironment::production},
      {nullptr, AppEnvironment::production},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CurrentAppEnvironment(With("DireriAppEnvironment", c.value)), c.expected)
        << c.value.dump();
  }
  EXPECT_EQ(CurrentAppEnvironment(BundleInfo{}), AppEnvironment::production);
  EXPECT_EQ(RawValue(AppEnvironment::staging), "staging");
}

TEST(AppEnvironmentTest, SchemeAndFirebaseName) {
  EXPECT_EQ(AppURLScheme(BundleInfo{}), "direri");
  EXPECT_EQ(AppURLScheme(With("DireriURLScheme", 7)), "direri");
  EXPECT_EQ(AppURLScheme(With("DireriURLScheme", "direri-dev")), "direri-dev");
  EXPECT_EQ(AppURLScheme(With("DireriURLScheme", "")), "");
  EXPECT_EQ(FirebaseConfigName(BundleInfo{}), "GoogleService-Info");
  EXPECT_EQ(FirebaseConfigName(With("DireriFirebaseConfig", "Other")), "Other");
}

TEST(AppEnvironmentTest, FirebaseOptionsFromTheResources) {
  const auto resources = std::filesystem::path(::testing::TempDir()) / "firebase-resources";
  std::filesystem::remove_all(resources);
  std::filesystem::create_directories(resources);
  auto missing = FirebaseOptions(resources, BundleInfo{});
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().message(),
              ::testing::StartsWith("GoogleService-Info.json is missing from the app bundle"));
  auto custom = FirebaseOptions(resources, With("DireriFirebaseConfig", "Staging-Info"));
  ASSERT_FALSE(custom);
  EXPECT_THAT(custom.error().message(),
              ::testing::StartsWith("Staging-Info.json is missing from the app bundle"));

  std::ofstream(resources / "Staging-Info.json") << R"({"PROJECT_ID":"direri-staging"})";
  auto options = FirebaseOptions(resources, With("DireriFirebaseConfig", "Staging-Info"));
  ASSERT_TRUE(options);
  EXPECT_EQ((*options)["PROJECT_ID"], "direri-staging");

  std::ofstream(resources / "GoogleService-Info.json") << "[1, 2]";
  EXPECT_FALSE(FirebaseOptions(resources, BundleInfo{}));
  std::filesystem::remove_all(resources);
}

TEST(AppEnvironmentTest, TheBuildsOwnKeys) {
  const auto& main = BundleInfo::Main();
  for (auto key :
       {BundleInfo::kAppEnvironmentKey, BundleInfo::kURLSchemeKey, BundleInfo::kFirebaseConfigKey,
        BundleInfo::kVersionKey, BundleInfo::kShortVersionKey, BundleInfo::kBundleIdentifierKey}) {
    EXPECT_TRUE(main.String(key)) << key;
  }
  EXPECT_FALSE(main.Identifier().empty());
}

TEST(AppEnvironmentTest, AddressTables) {
  APIEnvironment local(AppEnvironment::local);
  EXPECT_EQ(local.type, APIEnvironmentType::local);
  EXPECT_EQ(local.apiURL(), "http://localhost:6000");
  EXPECT_EQ(local.websocketURL(), "ws://localhost:6000/ws");

  for (auto environment : {AppEnvironment::production, AppEnvironment::staging}) {
    APIEnvironment api(environment);
    EXPECT_EQ(api.appEnvironment, environment);
    EXPECT_TRUE(api.apiURL()->starts_with("https://"));
    EXPECT_TRUE(api.websocketURL()->starts_with("wss://"));
    EXPECT_TRUE(api.websocketURL()->ends_with("/ws"));
    EXPECT_EQ(api.apiURLs.size(), 3u);
    EXPECT_FALSE(api.apiURLs.contains(APIEnvironmentType::ip));
  }

  EXPECT_EQ(APIEnvironmentTypeFrom(3), APIEnvironmentType::ip);
  EXPECT_EQ(APIEnvironmentTypeFrom(4), std::nullopt);
  EXPECT_EQ(APIEnvironmentTypeFrom(-1), std::nullopt);
  EXPECT_EQ(Title(APIEnvironmentType::ip), "IP");
  EXPECT_EQ(Title(APIEnvironmentType::production), "Production");
}

}  // namespace
}  // namespace core

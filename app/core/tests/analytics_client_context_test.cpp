#include "app/core/analytics_client_context.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testkit/temp_folder.h"

namespace core {
namespace {

TEST(AnalyticsClientFacts, OsVersionIsAlwaysThreeNumbers) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"6.8.0-45-generic", "6.8.0"},
      {"6.12.12+bpo-amd64", "6.12.12"},
      {"6.1", "6.1.0"},
      {"5", "5.0.0"},
      {"4.19.0.1", "4.19.0"},
      {"", "0.0.0"},
      {"linux", "0.0.0"},
      {"99999999999999999999.1.2", "999999999.1.2"},
  };
  for (const auto& [release, want] : cases) EXPECT_EQ(OsVersionFromRelease(release), want);
  const std::string current = CurrentOsVersion();
  EXPECT_EQ(std::count(current.begin(), current.end(), '.'), 2) << current;
}

TEST(AnalyticsClientFacts, DeviceModelFromProductNameFile) {
  testkit::TempFolder folder;
  struct Case {
    std::string_view label;
    std::optional<std::string> contents;  // none: no file
    std::string_view want;
  };
  const std::vector<Case> cases = {
      {"plain", "ThinkPad X1 Carbon Gen 11\n", "ThinkPad X1 Carbon Gen 11"},
      {"padded", "  Standard PC (Q35 + ICH9, 2009)  \n", "Standard PC (Q35 + ICH9, 2009)"},
      {"second line ignored", "Model\nmore\n", "Model"},
      {"blank", " \n", "unknown"},
      {"empty", "", "unknown"},
      {"invalid UTF-8", "Caf\xC3\n", "Caf\xEF\xBF\xBD"},
      {"missing", std::nullopt, "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto path = folder.path() / "product_name";
    std::filesystem::remove(path);
    if (c.contents) std::ofstream(path, std::ios::binary) << *c.contents;
    EXPECT_EQ(DeviceModelFrom(path), c.want);
  }
  EXPECT_EQ(DeviceModelFrom(folder.path()), "unknown");
  std::ofstream(folder.path() / "long") << std::string(1000, 'M');
  EXPECT_EQ(DeviceModelFrom(folder.path() / "long"), std::string(256, 'M'));
}

TEST(AnalyticsClientFacts, LocaleIdentifier) {
  using O = std::optional<std::string_view>;
  struct Case {
    O lc_all, lc_messages, lang;
    std::string_view want;
  };
  const std::vector<Case> cases = {
      {O(), O(), O("en_GB.UTF-8"), "en_GB"},
      {O("de_DE.UTF-8@euro"), O("fr_FR.UTF-8"), O("en_US.UTF-8"), "de_DE"},
      {O(""), O("fr_FR"), O("en_US.UTF-8"), "fr_FR"},
      {O(), O(), O(), "en_US_POSIX"},
      {O("C"), O(), O("en_US.UTF-8"), "en_US_POSIX"},
      {O("POSIX"), O(), O(), "en_US_POSIX"},
      {O("C.UTF-8"), O(), O(), "en_US_POSIX"},
      {O("sr_RS@latin"), O(), O(), "sr_RS"},
      {O("x\n\"y"), O(), O(), "xy"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocaleIdentifierFrom(c.lc_all, c.lc_messages, c.lang), c.want);
  }
}

}  // namespace
}  // namespace core

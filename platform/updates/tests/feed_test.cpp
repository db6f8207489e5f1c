#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/updates/feed.h"

namespace platform::updates {
namespace {

const std::string kSignature = std::string(86, 'A') + "==";  // 64 zero bytes
const std::string kSha = std::string(64, 'a');

nlohmann::json GoodItem() {
  return {{"version", "1.4.3"},
          {"build", 815},
          {"url", "https://updates.example/d.tar.gz"},
          {"size", 1234},
          {"sha256", kSha},
          {"signature", kSignature},
          {"future_member", {{"kept", "aside"}}}};
}

std::string Feed(const std::vector<nlohmann::json>& items) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& item : items) list.push_back(item);
  return nlohmann::json{{"format", 1}, {"items", list}}.dump();
}

TEST(UpdateFeed, ParsesItemsAndIgnoresUnknownMembers) {
  auto info = nlohmann::json{{"version", "1.5"},
                             {"build", 900},
                             {"information_only", true},
                             {"info_url", "https://example.com/news"},
                             {"release_notes", "Read this."}};
  auto upper = GoodItem();
  upper["sha256"] = std::string(64, 'A');
  auto items = ParseFeed(Feed({GoodItem(), info, upper}));
  ASSERT_TRUE(items) << items.error().message();
  ASSERT_EQ(items->size(), 3u);
  EXPECT_EQ((*items)[0].version, "1.4.3");
  EXPECT_EQ((*items)[0].build, 815);
  EXPECT_EQ((*items)[0].size, 1234u);
  EXPECT_EQ((*items)[0].signature, std::string(64, '\0'));
  EXPECT_TRUE((*items)[1].information_only);
  EXPECT_TRUE((*items)[1].url.empty());
  EXPECT_EQ((*items)[1].release_notes, "Read this.");
  EXPECT_EQ((*items)[2].sha256, kSha);  // kept in lower case
}

TEST(UpdateFeed, RefusesDocumentsThatBreakTheFormat) {
  auto with = [](const char* key, nlohmann::json value) {
    auto item = GoodItem();
    if (value.is_null()) {
      item.erase(key);
    } else {
      item[key] = value;
    }
    return Feed({item});
  };
  struct Case {
    std::string document;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "not a JSON document"},
      {"[]", "not a JSON object"},
      {R"({"format":2,"items":[]})", "\"format\" is not 1"},
      {R"({"format":1,"items":{}})", "\"items\" is not a list"},
      {R"({"format":1,"items":[[[[[[[[[[]]]]]]]]]]})", "nests too deep"},
      {Feed({nlohmann::json(1)}), "item 0: not an object"},
      {with("version", nullptr), "item 0: \"version\" is missing"},
      {with("version", "1.0\n"), "control character"},
      {with("build", 0), "\"build\" is out of range"},
      {with("build", -3), "\"build\" is out of range"},
      {with("build", 1.5), "\"build\" is not a whole number"},
      {with("build", "815"), "\"build\" is not a whole number"},
      {with("build", 9007199254740993ULL), "\"build\" is out of range"},
      {with("size", 0), "\"size\" is out of range"},
      {with("url", "http://updates.example/d.tar.gz"), "\"url\" is not an https address"},
      {with("url", "file:///etc/passwd"), "\"url\" is not an https address"},
      {with("url", "https://user@evil/x"), "\"url\" is not an https address"},
      {with("sha256", std::string(63, 'a')), "\"sha256\" is not 64 hexadecimal digits"},
      {with("sha256", std::string(63, 'a') + "g"), "\"sha256\" is not 64 hexadecimal digits"},
      {with("signature", "AAAA"), "\"signature\" is not 64 bytes in base64"},
      {with("signature", nullptr), "\"signature\" is missing"},
      {with("information_only", "yes"), "\"information_only\" is not true or false"},
      {with("information_only", true), "\"info_url\" is missing"},
  };
  for (const auto& c : cases) {
    auto parsed = ParseFeed(c.document);
    ASSERT_FALSE(parsed) << c.document;
    EXPECT_TRUE(parsed.error().Is(kBadFeed));
    EXPECT_NE(parsed.error().message().find(c.error), std::string::npos)
        << c.document << " -> " << parsed.error().message();
  }
  std::vector<nlohmann::json> many(kMaxFeedItems + 1, GoodItem());
  EXPECT_FALSE(ParseFeed(Feed(many)));
  EXPECT_FALSE(ParseFeed(std::string(kMaxFeedBytes + 1, ' ')));
}

TEST(UpdateFeed, AddressesAreHttpsOrLoopback) {
  for (const char* ok : {"https://a.example/x", "http://127.0.0.1:8080/f", "http://[::1]:80/f",
                         "http://localhost/f"}) {
    EXPECT_TRUE(IsAllowedAddress(ok)) << ok;
  }
  for (const char* bad : {"http://a.example/x", "http://127.0.0.1.evil/x", "ftp://a/x", "https://",
                          "https://a b/x", "http://localhost@evil/x", "HTTPS://a/x"}) {
    EXPECT_FALSE(IsAllowedAddress(bad)) << bad;
  }
}

TEST(UpdateFeed, SelectsTheNewestItemThisMachineRuns) {
  auto item = [](std::int64_t build, std::optional<std::string> arch,
                 std::optional<std::string> minimum) {
    FeedItem i;
    i.build = build;
    i.architecture = std::move(arch);
    i.minimum_system_version = std::move(minimum);
    return i;
  };
  const Host host{.build = 100, .architecture = "x86_64", .system_version = "2.36"};
  const std::vector<FeedItem> items = {item(99, {}, {}), item(150, {}, {}),
                                       item(300, "aarch64", {}), item(250, {}, "2.38"),
                                       item(200, "x86_64", "2.4")};
  auto chosen = SelectUpdate(items, host);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->build, 200);
  EXPECT_FALSE(SelectUpdate({item(100, {}, {}), item(50, {}, {})}, host));

  EXPECT_LT(CompareVersions("2.4", "2.36"), 0);
  EXPECT_LT(CompareVersions("2.36", "2.36.1"), 0);
  EXPECT_EQ(CompareVersions("2.36.0", "2.36"), 0);
  EXPECT_GT(CompareVersions("3", "2.99"), 0);
}

}  // namespace
}  // namespace platform::updates

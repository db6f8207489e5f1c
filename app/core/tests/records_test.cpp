#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/core/jwt_info.h"
#include "app/core/openai_chatgpt_oauth_credentials.h"
#include "app/core/session_auth_info.h"
#include "app/core/user.h"
#include "users/v1/users_types.pb.h"

namespace core {
namespace {

using platform::json::TimePoint;

TimePoint At(double seconds_since_2001) { return platform::json::DecodeDate(seconds_since_2001); }

User FullUser() {
  return User{"u1", "ada", "+15550100", At(1.0), At(0.5), std::nullopt, true, "m1"};
}

TEST(UserTest, JSONForm) {
  auto json = FullUser().ToJSON();
  EXPECT_EQ(json, nlohmann::json::parse(R"({"id":"u1","username":"ada","phoneNumber":"+15550100",
      "createdAt":1.0,"updatedAt":0.5,"isAdmin":true,"profileImageMediaId":"m1"})"));
  EXPECT_EQ(User::FromJSON(json), FullUser());

  // Unknown keys are ignored, null dates are absent.
  json["extra"] = 1;
  json["deletedAt"] = nullptr;
  EXPECT_EQ(User::FromJSON(json), FullUser());

  for (const char* key : {"id", "username", "phoneNumber", "isAdmin", "profileImageMediaId"}) {
    auto missing = FullUser().ToJSON();
    missing.erase(key);
    EXPECT_FALSE(User::FromJSON(missing)) << key;
    auto mistyped = FullUser().ToJSON();
    mistyped[key] = nlohmann::json::array();
    EXPECT_FALSE(User::FromJSON(mistyped)) << key;
  }
  auto bad_date = FullUser().ToJSON();
  bad_date["updatedAt"] = "yesterday";
  EXPECT_FALSE(User::FromJSON(bad_date));
}

TEST(UserTest, MessageConversion) {
  users::v1::User message;
  message.set_id("u1");
  message.set_username("ada");
  message.set_phone_number("+15550100");
  message.set_is_admin(true);
  message.set_profile_image_media_id("m1");
  message.mutable_updated_at()->set_seconds(978307200);
  message.mutable_updated_at()->set_nanos(500000000);

  auto user = User::fromProto(message);
  EXPECT_EQ(user.updatedAt, At(0.5));
  EXPECT_FALSE(user.createdAt);
  EXPECT_FALSE(user.ToJSON().contains("createdAt"));
  EXPECT_TRUE(user.isAdmin);

  auto back = user.toProto();
  EXPECT_FALSE(back.is_admin());
  EXPECT_FALSE(back.has_created_at());
  EXPECT_EQ(back.updated_at().seconds(), 978307200);
  EXPECT_EQ(back.updated_at().nanos(), 500000000);
  EXPECT_EQ(back.phone_number(), "+15550100");

  // Before 1970 the seconds round down and the nanoseconds stay positive.
  User old;
  old.createdAt = TimePoint(std::chrono::milliseconds(-1500));
  auto early = old.toProto();
  EXPECT_EQ(early.created_at().seconds(), -2);
  EXPECT_EQ(early.created_at().nanos(), 500000000);

  EXPECT_EQ(User::fromProto(users::v1::User()), User());
}

TEST(UserTest, NeedsUsername) {
  for (const char* name : {"", " ", "\n\t", "\u00a0"}) {
    User user;
    user.username = name;
    EXPECT_TRUE(NeedsUsername(user)) << name;
  }
  User named;
  named.username = " ada ";
  EXPECT_FALSE(NeedsUsername(named));
}

TEST(SessionAuthInfoTest, StoredFormAndExpiry) {
  SessionAuthInfo auth{"a", "r", std::nullopt};
  EXPECT_EQ(auth.ToJSON(), nlohmann::json::parse(R"({"accessToken":"a","refreshToken":"r"})"));
  EXPECT_EQ(SessionAuthInfo::FromJSON(auth.ToJSON()), auth);
  EXPECT_FALSE(SessionAuthInfo::FromJSON(nlohmann::json::parse(R"({"accessToken":"a"})")));
  EXPECT_FALSE(SessionAuthInfo::FromJSON(nlohmann::json::parse(R"({"refreshToken":"r"})")));

  const auto now = At(1000);
  EXPECT_TRUE(auth.IsDue(now));  // no expiry: refresh
  auth.expirationDate = now;
  EXPECT_TRUE(auth.IsDue(now));  // no margin, but not later than now
  auth.expirationDate = now + std::chrono::seconds(1);
  EXPECT_FALSE(auth.IsDue(now));

  EXPECT_EQ(SessionAuthInfo::ExpiryFor(0, now), std::nullopt);
  EXPECT_EQ(SessionAuthInfo::ExpiryFor(-5, now), std::nullopt);
  EXPECT_EQ(SessionAuthInfo::ExpiryFor(3600, now), now + std::chrono::hours(1));
}

TEST(JWTInfoTest, Reuse) {
  const auto now = At(5000);
  JWTInfo info{"jwt", "UKEY", "seed", now + std::chrono::minutes(1), "channel-1"};
  EXPECT_TRUE(info.ReusableFor("channel-1", now));
  EXPECT_FALSE(info.ReusableFor("channel-2", now));
  info.expirationDate = now;
  EXPECT_FALSE(info.ReusableFor("channel-1", now));
  info.expirationDate = now + std::chrono::hours(100);
  info.channelUserId.reset();
  EXPECT_FALSE(info.ReusableFor("channel-1", now));
  EXPECT_FALSE(info.ToJSON().contains("channelUserId"));
  EXPECT_EQ(JWTInfo::FromJSON(info.ToJSON()), info);

  auto bad_seed = info.ToJSON();
  bad_seed["seed"] = "***";
  EXPECT_FALSE(JWTInfo::FromJSON(bad_seed));
}

TEST(OpenAIChatGPTOAuthCredentialsTest, RoundTrip) {
  OpenAIChatGPTOAuthCredentials credentials{"a", "r", "c", {"openid"}, At(12.25)};
  EXPECT_EQ(OpenAIChatGPTOAuthCredentials::FromJSON(credentials.ToJSON()), credentials);
  auto bad = credentials.ToJSON();
  bad["scopes"] = nlohmann::json::array({1});
  EXPECT_FALSE(OpenAIChatGPTOAuthCredentials::FromJSON(bad));
}

}  // namespace
}  // namespace core

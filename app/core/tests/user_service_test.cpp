#include "app/core/user_service.h"

#include <gtest/gtest.h>

#include "app/core/grpc_api_client.h"
#include "app/core/session_context.h"
#include "app/core/tests/session_fixture.h"

namespace core {
namespace {

using testing::kGetMe;
constexpr std::string_view kUpdateUser = "/users.v1.UsersAPI/UpdateUser";

class UserServiceTest : public ::testing::Test, public testing::SessionFixture {
 protected:
  void SetUp() override {
    User cached;
    cached.id = "u1";
    cached.username = "cached";
    ASSERT_TRUE(keychain.saveLastLoggedInUser(cached));
  }

  // A signed-out app with a session whose client carries the accepted token.
  UserService& Start() {
    app = MakeApp();
    app->restoreSavedAuth();
    main.RunPending();
    dependencies.grpcClient()->refreshCallOptions(testkit::FakeApiServer::kToken);
    return *dependencies.sessionContext()->userService();
  }

  base::Result<User> UpdateUsername(UserService& users, std::string name) {
    std::optional<base::Result<User>> result;
    users.updateUsername(std::move(name), [&](base::Result<User> r) { result = std::move(r); });
    EXPECT_TRUE(main.RunUntil([&] { return result.has_value(); }));
    return result ? std::move(*result) : base::Fail("no answer");
  }

  std::unique_ptr<AppContext> app;
};

TEST_F(UserServiceTest, WithoutAClientFetchGivesTheCachedUserAndUpdatesFail) {
  UserService users(dependencies);  // no app context: no client
  ASSERT_TRUE(users.me());
  EXPECT_EQ(users.me()->username, "cached");
  std::vector<std::optional<std::string>> ids;
  auto subscription = users.userIDDidChange.Subscribe(
      [&](const std::optional<std::string>& id) { ids.push_back(id); });
  std::optional<std::optional<User>> fetched;
  users.fetchMe([&](std::optional<User> user) { fetched = std::move(user); });
  ASSERT_TRUE(fetched);  // at once
  EXPECT_EQ((*fetched)->username, "cached");
  EXPECT_TRUE(ids.empty());  // `me` unchanged

  std::optional<base::Result<User>> result;
  users.updateUsername("", [&](base::Result<User> r) { result = std::move(r); });
  ASSERT_TRUE(result);
  EXPECT_EQ(result->error().message(), "Network client not available.");  // before trimming

  users.setMe(std::nullopt);
  EXPECT_EQ(ids, (std::vector<std::optional<std::string>>{std::nullopt}));
  EXPECT_FALSE(users.isAdmin());
}

TEST_F(UserServiceTest, UpdateUsernameTrimsSendsOnlyTheNameAndNamesEachFailure) {
  auto& users = Start();
  EXPECT_EQ(UpdateUsername(users, " \n ").error().message(), "Enter a username to continue.");
  EXPECT_TRUE(server.CallsTo(kUpdateUser).empty());

  users::v1::UpdateUserResponse reply;
  reply.mutable_updated_user()->set_id("u1");
  reply.mutable_updated_user()->set_username("ada");
  server.Reply(kUpdateUser, reply);
  const auto updated = UpdateUsername(users, "  ada\n");
  ASSERT_TRUE(updated) << updated.error().message();
  EXPECT_EQ(updated->username, "ada");
  EXPECT_EQ(users.me()->username, "ada");
  EXPECT_EQ(keychain.lastLoggedInUser()->username, "ada");
  const auto sent = server.CallsTo(kUpdateUser).back().request->ShortDebugString();
  EXPECT_NE(sent.find("username: \"ada\""), std::string::npos) << sent;
  EXPECT_NE(sent.find("update_mask { paths: \"username\" }"), std::string::npos) << sent;

  struct Case {
    grpc::StatusCode code;
    std::string text;
  };
  for (const auto& c :
       {Case{grpc::StatusCode::INVALID_ARGUMENT, "That username isn't valid or available."},
        Case{grpc::StatusCode::UNAVAILABLE, "Could not save your username right now."},
        Case{grpc::StatusCode::UNAUTHENTICATED, "Your session expired. Please sign in again."}}) {
    server.Reset(kUpdateUser);
    server.Fail(kUpdateUser, c.code, "no");
    const auto failed = UpdateUsername(users, "bo");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), c.text);
    EXPECT_EQ(users.me()->username, "ada");  // unchanged
  }
}

TEST_F(UserServiceTest, UpdateWithoutAnyAccountFailsBeforeSending) {
  keychain.deleteLastLoggedInUser();
  auto& users = Start();
  users.setMe(std::nullopt);
  server.Fail(kGetMe, grpc::StatusCode::UNAVAILABLE, "down");
  EXPECT_EQ(UpdateUsername(users, "ada").error().message(), "Could not load your account.");
  EXPECT_TRUE(server.CallsTo(kUpdateUser).empty());
}

}  // namespace
}  // namespace core

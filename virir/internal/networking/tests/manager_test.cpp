// The networking manager against the fake API on the local environment's address.

#include "virir/internal/networking/manager.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "testkit/fake_api_server.h"
#include "virir/internal/networking/zeru/devices_service.h"
#include "virir/internal/networking/zeru/histories_service.h"
#include "virir/internal/networking/zeru/notifications_service.h"
#include "virir/internal/networking/zeru/users_service.h"
#include "virir/internal/networking/zeru/workflow_service.h"

namespace {

// Debian's c-ares leaks a few bytes per lookup of "localhost"; the native resolver does not.
[[maybe_unused]] const bool native_resolver = setenv("GRPC_DNS_RESOLVER", "native", 0) == 0;

testkit::FakeApiServer::Options LocalApi() {
  testkit::FakeApiServer::Options options;
  options.address = "127.0.0.1:6000";
  return options;
}

networking::Manager::Dependencies NoKeyring() {
  networking::Manager::Dependencies dependencies;
  dependencies.request_keyring = [](const base::Context&) -> base::Result<std::string> {
    return base::Fail("no keyring in this test");
  };
  return dependencies;
}

std::string Bearer(const testkit::RecordedCall& call) {
  auto it = call.metadata.find("authorization");
  return it == call.metadata.end() ? "" : it->second;
}

TEST(ManagerTest, EveryClientCarriesTheTokenSetLast) {
  testkit::FakeApiServer api(LocalApi());
  api.AcceptToken("fresh-token");
  auto manager = networking::NewManager(
      networking::NewConfig("direri-agent-test", std::string(testkit::FakeApiServer::kToken), "u1",
                            "local", "42"),
      NoKeyring());
  ASSERT_TRUE(manager) << manager.error().message();
  networking::Manager& m = **manager;
  base::Context ctx;

  ASSERT_TRUE(m.GetWorkflowsService().GetWorkflow(ctx, "w1"));
  m.SetAccessToken("fresh-token");
  ASSERT_TRUE(m.GetWorkflowsService().GetWorkflowNote(ctx, "w1"));
  ASSERT_TRUE(m.GetDevicesService().GetDevices(ctx));
  ASSERT_TRUE(m.GetUsersService().GetMe(ctx));
  ASSERT_TRUE(m.GetHistoriesService().GetHistory(ctx, "h1"));
  ASSERT_TRUE(m.GetNotificationsService().ListScheduled(ctx));

  const auto calls = api.Calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(Bearer(calls[0]), "Bearer test-token");
  for (size_t i = 1; i < calls.size(); ++i) {
    EXPECT_EQ(Bearer(calls[i]), "Bearer fresh-token") << calls[i].path;
    EXPECT_EQ(calls[i].metadata.count("x-service-cluster"), 1u);
    EXPECT_EQ(calls[i].metadata.find("x-direri-build")->second, "42");
  }
}

TEST(ManagerTest, SubjectsAndAddressesOfTheLocalEnvironment) {
  auto manager = networking::NewManager(
      networking::NewConfig("direri-agent-test", "t", "u1", "local", ""), NoKeyring());
  ASSERT_TRUE(manager);
  EXPECT_EQ((*manager)->GetChannelID(), "user.u1.workflows");
  EXPECT_EQ((*manager)->GetSessionSubject("h1"), "user.u1.session.h1");
  EXPECT_EQ((*manager)->GetUserID(), "u1");
  EXPECT_EQ((*manager)->GetWebSocketEndpoint(),
            (std::pair<std::string, std::string>("ws", "localhost:6000")));
  EXPECT_EQ((*manager)->GetEndpoint(), "localhost:6000");

  // Ids that would make the subject name other subjects are refused.
  const auto no_history = (*manager)->GetSessionSubject("h.*");
  ASSERT_FALSE(no_history);
  EXPECT_EQ(no_history.error().message(), "the history id \"h.*\" cannot be part of a subject");
  auto odd = networking::NewManager(
      networking::NewConfig("direri-agent-test", "t", "u>", "local", ""), NoKeyring());
  ASSERT_TRUE(odd);
  const auto channel = (*odd)->GetChannelID();
  ASSERT_FALSE(channel);
  EXPECT_EQ(channel.error().message(), "the user id \"u>\" cannot be part of a subject");
}

TEST(ManagerTest, CreationFailsOnlyInTheDialler) {
  auto manager =
      networking::NewManager(networking::NewConfig("", "t", "u1", "local", ""), NoKeyring());
  ASSERT_FALSE(manager);
  EXPECT_EQ(manager.error().message(), "Missing parameter: ServiceName");
}

TEST(ManagerTest, IsAdminReadsTheWebAccount) {
  testkit::FakeApiServer api(LocalApi());
  auto manager = networking::NewManager(
      networking::NewConfig("direri-agent-test", std::string(testkit::FakeApiServer::kToken), "u1",
                            "local", ""),
      NoKeyring());
  ASSERT_TRUE(manager);
  base::Context ctx;
  constexpr std::string_view kGetWebAccount = "/users.v1.UsersAPI/GetWebAccount";

  auto empty = (*manager)->IsAdmin(ctx);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(*empty);

  users::v1::GetWebAccountResponse admin;
  admin.set_is_admin(true);
  api.Reply(kGetWebAccount, admin);
  EXPECT_EQ((*manager)->IsAdmin(ctx), true);

  api.Reset(kGetWebAccount);
  api.Fail(kGetWebAccount, grpc::StatusCode::PERMISSION_DENIED, "no");
  auto failed = (*manager)->IsAdmin(ctx);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "rpc error: code = PermissionDenied desc = no");
}

}  // namespace

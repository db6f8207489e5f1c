#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "schemas/services/client.h"
#include "testkit/fake_api_server.h"
#include "virir/core/errors/errors.h"
#include "virir/core/tests/streaming_recorder.h"
#include "virir/internal/networking/config.h"
#include "virir/internal/networking/dial.h"
#include "virir/internal/networking/environment.h"
#include "workflows/v1/workflows_api.grpc.pb.h"

namespace networking {
namespace {

// c-ares 1.18 (Debian 12) leaks a few bytes on every lookup of "localhost", which the leak
// checker reports; the system resolver gives the same addresses. Set before gRPC starts.
[[maybe_unused]] const bool native_resolver = setenv("GRPC_DNS_RESOLVER", "native", 0) == 0;

constexpr std::string_view kGetWorkflow = "/workflows.v1.WorkflowsAPI/GetWorkflow";
constexpr const char* kLocalListen = "127.0.0.1:6000";

TEST(ConnectionTest, AddressesAndTransportByEnvironment) {
  // Names compare exactly: every name but the two remote ones gets the local addresses, and
  // only "local" itself is dialled in plain text.
  const struct {
    const char* environment;
    const char* target;
    const char* scheme;
    const char* host;
    const char* endpoint;
    bool tls;
  } cases[] = {
      {"staging", "https://api.staging.direri.com:443", "wss", "live.staging.direri.com",
       "https://grpc.staging.direri.com", true},
      {"production", "https://api.direri.com:443", "wss", "live.direri.com",
       "https://grpc.direri.com", true},
      {"local", "localhost:6000", "ws", "localhost:6000", "localhost:6000", false},
      {"Local", "localhost:6000", "ws", "localhost:6000", "localhost:6000", true},
      {"local ", "localhost:6000", "ws", "localhost:6000", "localhost:6000", true},
      {"", "localhost:6000", "ws", "localhost:6000", "localhost:6000", true},
      {"Production", "localhost:6000", "ws", "localhost:6000", "localhost:6000", true},
      {"prod", "localhost:6000", "ws", "localhost:6000", "localhost:6000", true},
      {" staging", "localhost:6000", "ws", "localhost:6000", "localhost:6000", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    const Addresses& row = AddressesFor(c.environment);
    EXPECT_EQ(row.GrpcTarget, c.target);
    EXPECT_EQ(row.WebSocketScheme, c.scheme);
    EXPECT_EQ(row.WebSocketHost, c.host);
    EXPECT_EQ(row.Endpoint, c.endpoint);
    EXPECT_EQ(UsesTLS(c.environment), c.tls);
    const Config config = NewConfig("svc", "token", "user", c.environment, "build");
    EXPECT_EQ(config.UseTLS, c.tls);
    EXPECT_EQ(config.Environment, c.environment);
  }
}

TEST(ConnectionTest, DeviceCommandsReadTheEnvironment) {
  const struct {
    std::map<std::string, std::string> variables;
    const char* environment;
    bool tls;
  } cases[] = {
      {{{"ACCESS_TOKEN", "tok"}, {"DIRERI_ENVIRONMENT", " Staging "}}, "staging", true},
      {{{"ACCESS_TOKEN", "tok"}, {"DIRERI_ENVIRONMENT", "\tPRODUCTION\n"}}, "production", true},
      {{{"ACCESS_TOKEN", "tok"}, {"DIRERI_ENVIRONMENT", " Local\n"}}, "local", false},
      {{{"ACCESS_TOKEN", "tok"}, {"DIRERI_ENVIRONMENT", "Prod"}}, "prod", true},
      {{{"ACCESS_TOKEN", "tok"}}, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    const Config config =
        ConfigFromEnvironment([&](std::string_view name) -> std::optional<std::string> {
          const auto found = c.variables.find(std::string(name));
          if (found == c.variables.end()) return std::nullopt;
          return found->second;
        });
    EXPECT_EQ(config.ServiceName, "direri-api");
    EXPECT_EQ(config.AccessToken, "tok");
    EXPECT_EQ(config.Environment, c.environment);
    EXPECT_EQ(config.UseTLS, c.tls);
    EXPECT_EQ(config.UserID, "");
    EXPECT_EQ(config.ClientBuild, "");
  }
}

TEST(ConnectionTest, EmptyServiceNameFailsDialling) {
  const auto channel = Dial(NewConfig("", "token", "user", "staging", "1234"));
  ASSERT_FALSE(channel);
  EXPECT_EQ(channel.error().message(), "Missing parameter: ServiceName");
  EXPECT_TRUE(channel.error().Is(core::errors::kMissingParameter));
}

TEST(ConnectionTest, LaunchValuesThatCannotBeSentFailDialling) {
  // Each would become call metadata, which gRPC refuses by ending the process.
  const struct {
    Config config;
    const char* error;
  } cases[] = {
      {NewConfig("direri\tapi", "token", "user", "local", "1234"),
       R"(invalid ServiceName: metadata "x-service-cluster" holds a character that cannot be sent)"},
      {NewConfig("direri-api", "token", "user", "local", "12\n34"),
       R"(invalid ClientBuild: metadata "x-direri-build" holds a character that cannot be sent)"},
      {NewConfig("direri-api", "token", "user", "local",
                 "12\xc2\xa0"
                 "34"),
       R"(invalid ClientBuild: metadata "x-direri-build" holds a character that cannot be sent)"},
  };
  for (const auto& c : cases) {
    const auto channel = Dial(c.config);
    ASSERT_FALSE(channel) << c.error;
    EXPECT_EQ(channel.error().message(), c.error);
  }
}

std::multimap<std::string, std::string> OneUnaryCall(std::string_view environment,
                                                     std::string client_build) {
  testkit::FakeApiServer::Options options;
  options.address = kLocalListen;
  testkit::FakeApiServer server(options);
  auto channel = Dial(NewConfig("direri-api", "test-token", "user", std::string(environment),
                                std::move(client_build)));
  EXPECT_TRUE(channel) << channel.error().message();
  if (!channel) return {};
  const auto client = services::MakeClient<workflows::v1::WorkflowsAPI>(*channel);
  services::CallOptions call;
  call.timeout = std::chrono::seconds(20);
  call.metadata = {{"authorization", "Bearer test-token"}};
  workflows::v1::GetWorkflowResponse response;
  const grpc::Status status =
      client.Call("GetWorkflow", workflows::v1::GetWorkflowRequest(), response, call);
  EXPECT_TRUE(status.ok()) << status.error_message();
  const auto calls = server.CallsTo(kGetWorkflow);
  EXPECT_EQ(calls.size(), 1u);
  return calls.empty() ? std::multimap<std::string, std::string>() : calls[0].metadata;
}

TEST(ConnectionTest, UnaryCallsCarryTheBuildOnlyWhenKnown) {
  const auto with_build = OneUnaryCall("local", "1234");
  ASSERT_EQ(with_build.count("x-service-cluster"), 1u);
  EXPECT_EQ(with_build.find("x-service-cluster")->second, "direri-api");
  ASSERT_EQ(with_build.count("x-direri-client"), 1u);
  EXPECT_EQ(with_build.find("x-direri-client")->second, "virir");
  ASSERT_EQ(with_build.count("x-direri-build"), 1u);
  EXPECT_EQ(with_build.find("x-direri-build")->second, "1234");
  EXPECT_EQ(with_build.find("authorization")->second, "Bearer test-token");

  const auto without_build = OneUnaryCall("local", "");
  EXPECT_EQ(without_build.count("x-service-cluster"), 1u);
  EXPECT_EQ(without_build.count("x-direri-client"), 0u);
  EXPECT_EQ(without_build.count("x-direri-build"), 0u);
}

TEST(ConnectionTest, MisspeltEnvironmentsNeverSendTheTokenInClear) {
  // These names fall back to the local address but keep TLS, so a plain-text server listening
  // there (any local process on port 6000) never sees a call or its bearer token.
  testkit::FakeApiServer::Options options;
  options.address = kLocalListen;
  testkit::FakeApiServer server(options);
  for (const char* environment : {"", "Production", "prod", "Local"}) {
    SCOPED_TRACE(environment);
    auto channel = Dial(NewConfig("direri-api", "test-token", "user", environment, "1234"));
    ASSERT_TRUE(channel) << channel.error().message();
    const auto client = services::MakeClient<workflows::v1::WorkflowsAPI>(*channel);
    services::CallOptions call;
    call.timeout = std::chrono::seconds(20);
    call.metadata = {{"authorization", "Bearer test-token"}};
    workflows::v1::GetWorkflowResponse response;
    const grpc::Status status =
        client.Call("GetWorkflow", workflows::v1::GetWorkflowRequest(), response, call);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAVAILABLE) << status.error_message();
  }
  EXPECT_TRUE(server.Calls().empty());
}

TEST(ConnectionTest, StreamingCallsNeverCarryTheBuild) {
  core_test::StreamingRecorder recorder(kLocalListen);
  auto channel = Dial(NewConfig("direri-api", "test-token", "user", "local", "1234"));
  ASSERT_TRUE(channel) << channel.error().message();
  const grpc::Status status = core_test::StreamingRecorder::Call(*channel);
  ASSERT_TRUE(status.ok()) << status.error_message();
  const auto calls = recorder.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].count("x-service-cluster"), 1u);
  EXPECT_EQ(calls[0].count("x-direri-client"), 0u);
  EXPECT_EQ(calls[0].count("x-direri-build"), 0u);
}

}  // namespace
}  // namespace networking

#include "testkit/fake_api_server.h"

#include <gtest/gtest.h>

#include <thread>

#include "histories/v1/histories_api.pb.h"
#include "schemas/services/client.h"
#include "testkit/message_filler.h"
#include "workflows/v1/workflows_api.grpc.pb.h"

namespace testkit {
namespace {

namespace pb = google::protobuf;

services::CallOptions Signed(std::string token = std::string(FakeApiServer::kToken)) {
  services::CallOptions options;
  options.timeout = std::chrono::seconds(20);
  options.metadata = {{"authorization", "Bearer " + token},
                      {"x-direri-client", "virir"},
                      {"x-direri-build", "1234"}};
  return options;
}

std::unique_ptr<pb::Message> New(const pb::Descriptor* type) {
  return std::unique_ptr<pb::Message>(
      pb::MessageFactory::generated_factory()->GetPrototype(type)->New());
}

TEST(FakeApiServer, EveryServiceAnswersItsScript) {
  FakeApiServer server;
  auto channel = server.Connect();
  for (const pb::ServiceDescriptor* service : AllServices()) {
    const services::ServiceDescriptor& described = *services::Describe(service->full_name());
    const services::MethodDescriptor& method = described.methods.front();
    SCOPED_TRACE(method.path);
    auto scripted = New(method.response);
    Fill(*scripted, 2);
    server.Reply(method.path, *scripted);

    services::Client client(described, channel, Signed());
    auto request = New(method.request);
    auto response = New(method.response);
    const grpc::Status status = client.Call(method.name, *request, *response);
    ASSERT_TRUE(status.ok()) << status.error_message();
    EXPECT_EQ(response->SerializeAsString(), scripted->SerializeAsString());
    ASSERT_EQ(server.CallsTo(method.path).size(), 1u);
  }
}

TEST(FakeApiServer, GeneratedStubsReachItAndCallsAreRecorded) {
  FakeApiServer server;
  workflows::v1::GetWorkflowResponse scripted;
  scripted.mutable_workflow()->set_title("Review");
  server.Reply("/workflows.v1.WorkflowsAPI/GetWorkflow", scripted);

  auto stub = workflows::v1::WorkflowsAPI::NewStub(server.Connect());
  grpc::ClientContext context;
  Signed().ApplyTo(context);
  workflows::v1::GetWorkflowRequest request;
  request.set_workflow_id("wf-1");
  workflows::v1::GetWorkflowResponse response;
  ASSERT_TRUE(stub->GetWorkflow(&context, request, &response).ok());
  EXPECT_EQ(response.workflow().title(), "Review");

  const auto calls = server.CallsTo("/workflows.v1.WorkflowsAPI/GetWorkflow");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(static_cast<const workflows::v1::GetWorkflowRequest&>(*calls[0].request).workflow_id(),
            "wf-1");
  EXPECT_EQ(calls[0].metadata.find("x-direri-client")->second, "virir");
  EXPECT_EQ(calls[0].metadata.find("authorization")->second, "Bearer test-token");
}

TEST(FakeApiServer, RefusesCallsWithoutAValidTokenOrWithBadClientHeaders) {
  FakeApiServer server;
  server.AcceptToken("second");
  server.AllowWithoutToken("/auth.v1.AuthAPI/Login");
  const services::ServiceDescriptor& workflows = *services::Describe("workflows.v1.WorkflowsAPI");
  const services::ServiceDescriptor& auth = *services::Describe("auth.v1.AuthAPI");

  services::CallOptions no_token;
  no_token.timeout = std::chrono::seconds(20);
  services::CallOptions lone_client = Signed();
  lone_client.metadata.pop_back();  // x-direri-client without x-direri-build
  services::CallOptions unknown_client = Signed();
  unknown_client.metadata[1].second = "phone";
  services::CallOptions no_client_headers = Signed();
  no_client_headers.metadata.resize(1);

  const struct {
    const char* name;
    const services::ServiceDescriptor& service;
    const char* method;
    services::CallOptions options;
    grpc::StatusCode want;
  } cases[] = {
      {"no token", workflows, "GetWorkflow", no_token, grpc::StatusCode::UNAUTHENTICATED},
      {"unknown token", workflows, "GetWorkflow", Signed("nope"),
       grpc::StatusCode::UNAUTHENTICATED},
      {"second token", workflows, "GetWorkflow", Signed("second"), grpc::StatusCode::OK},
      {"sign-in needs no token", auth, "Login", no_token, grpc::StatusCode::OK},
      {"client without build", workflows, "GetWorkflow", lone_client,
       grpc::StatusCode::INVALID_ARGUMENT},
      {"unknown client", workflows, "GetWorkflow", unknown_client,
       grpc::StatusCode::INVALID_ARGUMENT},
      {"neither client header", workflows, "GetWorkflow", no_client_headers, grpc::StatusCode::OK},
  };
  for (const auto& c : cases) {
    services::Client client(c.service, server.Connect());
    const services::MethodDescriptor& method = *c.service.Find(c.method);
    auto request = New(method.request);
    auto response = New(method.response);
    EXPECT_EQ(client.Call(c.method, *request, *response, c.options).error_code(), c.want) << c.name;
  }
  server.RefuseToken("second");
  services::Client client(workflows, server.Connect());
  workflows::v1::GetWorkflowResponse response;
  EXPECT_EQ(
      client.Call("GetWorkflow", workflows::v1::GetWorkflowRequest(), response, Signed("second"))
          .error_code(),
      grpc::StatusCode::UNAUTHENTICATED);
}

TEST(FakeApiServer, ScriptedStatusesAnswerInOrderAndTheLastOneStays) {
  const grpc::StatusCode statuses[] = {
      grpc::StatusCode::UNIMPLEMENTED,     grpc::StatusCode::FAILED_PRECONDITION,
      grpc::StatusCode::ABORTED,           grpc::StatusCode::NOT_FOUND,
      grpc::StatusCode::INVALID_ARGUMENT,  grpc::StatusCode::UNAUTHENTICATED,
      grpc::StatusCode::PERMISSION_DENIED,
  };
  FakeApiServer server;
  constexpr std::string_view kPath = "/histories.v1.HistoriesAPI/UpsertHistory";
  for (grpc::StatusCode code : statuses) server.Fail(kPath, code, "scripted");
  histories::v1::UpsertHistoryResponse ok;
  server.Reply(kPath, ok);

  services::Client client(*services::Describe("histories.v1.HistoriesAPI"), server.Connect(),
                          Signed());
  histories::v1::UpsertHistoryRequest request;
  histories::v1::UpsertHistoryResponse response;
  for (grpc::StatusCode code : statuses) {
    const grpc::Status status = client.Call("UpsertHistory", request, response);
    EXPECT_EQ(status.error_code(), code);
    EXPECT_EQ(status.error_message(), "scripted");
  }
  EXPECT_TRUE(client.Call("UpsertHistory", request, response).ok());
  EXPECT_TRUE(client.Call("UpsertHistory", request, response).ok());

  server.Reset(kPath);
  server.Handle(kPath, [](const pb::Message& in, pb::Message&) {
    const auto& upsert = static_cast<const histories::v1::UpsertHistoryRequest&>(in);
    return upsert.revision() == upsert.base_revision() + 1
               ? grpc::Status::OK
               : grpc::Status(grpc::StatusCode::ABORTED, "stale revision");
  });
  request.set_base_revision(4);
  request.set_revision(9);
  EXPECT_EQ(client.Call("UpsertHistory", request, response).error_code(),
            grpc::StatusCode::ABORTED);
  EXPECT_EQ(server.CallsTo(kPath).back().status.error_message(), "stale revision");
}

TEST(FakeApiServer, AcceptsKeepalivePingsWithoutCallsInFlight) {
  // The clients ping every 30 s while idle; here both sides run fifty times faster.
  FakeApiServer::Options options;
  options.min_ping_interval = std::chrono::milliseconds(100);
  FakeApiServer server(options);
  grpc::ChannelArguments arguments;
  arguments.SetInt(GRPC_ARG_KEEPALIVE_TIME_MS, 150);
  arguments.SetInt(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
  arguments.SetInt(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
  auto channel =
      grpc::CreateCustomChannel(server.address(), grpc::InsecureChannelCredentials(), arguments);
  services::Client client(*services::Describe("workflows.v1.WorkflowsAPI"), channel, Signed());
  workflows::v1::GetWorkflowResponse response;
  ASSERT_TRUE(client.Call("GetWorkflow", workflows::v1::GetWorkflowRequest(), response).ok());
  // A server that refused the pings would send GOAWAY and the channel would leave READY.
  for (int i = 0; i < 12; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(channel->GetState(false), GRPC_CHANNEL_READY) << "after " << (i + 1) * 100 << " ms";
  }
}

}  // namespace
}  // namespace testkit

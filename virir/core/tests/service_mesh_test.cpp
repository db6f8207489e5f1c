#include "virir/core/grpc/service_mesh.h"

#include <grpcpp/support/interceptor.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "schemas/services/client.h"
#include "testkit/fake_api_server.h"
#include "virir/core/errors/errors.h"
#include "virir/core/tests/streaming_recorder.h"
#include "workflows/v1/workflows_api.grpc.pb.h"

namespace {

namespace gx = grpc::experimental;
using core::grpc::ServiceMeshConfig;

constexpr std::string_view kGetWorkflow = "/workflows.v1.WorkflowsAPI/GetWorkflow";

TEST(ServiceMeshTest, MissingParametersAreCheckedInOrder) {
  const struct {
    std::optional<ServiceMeshConfig> config;
    const char* text;
  } cases[] = {
      {std::nullopt, "Missing parameter: cfg"},
      {ServiceMeshConfig{}, "Missing parameter: Endpoint"},
      {ServiceMeshConfig{.ServiceName = "direri-api"}, "Missing parameter: Endpoint"},
      {ServiceMeshConfig{.Endpoint = "localhost:6000"}, "Missing parameter: ServiceName"},
  };
  for (const auto& c : cases) {
    const auto channel = core::grpc::NewServiceMeshClient(c.config);
    ASSERT_FALSE(channel) << c.text;
    EXPECT_EQ(channel.error().message(), c.text);
    EXPECT_TRUE(channel.error().Is(core::errors::kMissingParameter));
  }
}

TEST(ServiceMeshTest, AServiceNameThatCannotBeSentIsRefusedBeforeAnyCall) {
  // gRPC would end the process on the first call (unary or streaming) that carries it.
  for (const char* name : {"direri\tapi", "direri\napi", "direri-\xc3\xa9", "api\x7f"}) {
    const auto channel = core::grpc::NewServiceMeshClient(
        ServiceMeshConfig{.ServiceName = name, .Endpoint = "localhost:6000"});
    ASSERT_FALSE(channel) << name;
    EXPECT_EQ(channel.error().message(),
              R"(invalid ServiceName: metadata "x-service-cluster" holds a character that )"
              "cannot be sent");
  }
}

TEST(ServiceMeshTest, TargetsOfEndpoints) {
  const struct {
    const char* endpoint;
    const char* target;  // nullptr: the endpoint cannot be read
  } cases[] = {
      {"HTTPS://api.example.com:8443/v1/calls?x=1#top", "api.example.com:8443"},
      {"https://api.example.com:443", "api.example.com:443"},
      {"http://user@127.0.0.1:6000/", "127.0.0.1:6000"},
      {"https://api.example.com", "api.example.com:"},  // no default port
      {"http://[::1]:6000", "[::1]:6000"},
      {"localhost:6000", "localhost:6000"},
      {"dns:///api.example.com:443", "dns:///api.example.com:443"},
      {"http://host:port", nullptr},
      {"https://a b:443", nullptr},
      {"http://[::1", nullptr},
  };
  for (const auto& c : cases) {
    const auto target = core::grpc::TargetOf(c.endpoint);
    if (c.target == nullptr) {
      ASSERT_FALSE(target) << c.endpoint;
      EXPECT_TRUE(target.error().message().starts_with("error parsing endpoint: "))
          << target.error().message();
    } else {
      ASSERT_TRUE(target) << c.endpoint << ": " << target.error().message();
      EXPECT_EQ(*target, c.target);
    }
  }
  // The dialler reports an unreadable endpoint instead of ending the process.
  const auto channel = core::grpc::NewServiceMeshClient(
      ServiceMeshConfig{.ServiceName = "direri-api", .Endpoint = "http://host:port"});
  ASSERT_FALSE(channel);
  EXPECT_TRUE(channel.error().message().starts_with("error parsing endpoint: "));
}

TEST(ServiceMeshTest, UnusableTargetIsANetworkError) {
  const auto channel = core::grpc::NewServiceMeshClient(
      ServiceMeshConfig{.ServiceName = "direri-api", .Endpoint = "ipv4:not-an-address"});
  ASSERT_FALSE(channel);
  EXPECT_EQ(channel.error().message(), "Cannot complete the request");
  EXPECT_TRUE(channel.error().Is(core::errors::kNetwork));
}

// An interceptor that notes, when a call sends its metadata, which keys were already set.
class KeyProbe : public gx::ClientInterceptorFactoryInterface {
 public:
  KeyProbe(std::string name, std::vector<std::string> keys) : name_(name), keys_(keys) {}

  gx::Interceptor* CreateClientInterceptor(gx::ClientRpcInfo*) override { return new Probe(this); }

  std::vector<std::string> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  class Probe : public gx::Interceptor {
   public:
    explicit Probe(KeyProbe* owner) : owner_(owner) {}
    void Intercept(gx::InterceptorBatchMethods* methods) override {
      if (methods->QueryInterceptionHookPoint(
              gx::InterceptionHookPoints::PRE_SEND_INITIAL_METADATA)) {
        auto* metadata = methods->GetSendInitialMetadata();
        std::string note = owner_->name_ + ":";
        for (const auto& key : owner_->keys_) {
          note += " " + key + "=" + std::to_string(metadata->count(key));
        }
        metadata->emplace("x-probe-" + owner_->name_, "1");
        std::lock_guard lock(owner_->mutex_);
        owner_->seen_.push_back(note);
      }
      methods->Proceed();
    }

   private:
    KeyProbe* owner_;
  };

  std::string name_;
  std::vector<std::string> keys_;
  mutable std::mutex mutex_;
  std::vector<std::string> seen_;
};

services::CallOptions Signed() {
  services::CallOptions options;
  options.timeout = std::chrono::seconds(20);
  options.metadata = {{"authorization", "Bearer test-token"}};
  return options;
}

TEST(ServiceMeshTest, UnaryCallsCarryTheClusterOnceThenTheExtraInterceptorsInOrder) {
  testkit::FakeApiServer server;
  auto first = std::make_shared<KeyProbe>(
      "first", std::vector<std::string>{"authorization", "x-service-cluster"});
  auto second = std::make_shared<KeyProbe>("second", std::vector<std::string>{"x-probe-first"});
  auto channel = core::grpc::NewServiceMeshClient(
      ServiceMeshConfig{.ServiceName = "direri-api",
                        .Endpoint = "http://" + server.address() + "/ignored/path",
                        .Interceptors = {first, nullptr, second}});
  ASSERT_TRUE(channel) << channel.error().message();

  const auto client = services::MakeClient<workflows::v1::WorkflowsAPI>(*channel);
  for (int i = 0; i < 2; ++i) {
    workflows::v1::GetWorkflowResponse response;
    const grpc::Status status =
        client.Call("GetWorkflow", workflows::v1::GetWorkflowRequest(), response, Signed());
    ASSERT_TRUE(status.ok()) << status.error_message();
  }

  const auto calls = server.CallsTo(kGetWorkflow);
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& call : calls) {
    ASSERT_EQ(call.metadata.count("x-service-cluster"), 1u);
    EXPECT_EQ(call.metadata.find("x-service-cluster")->second, "direri-api");
    EXPECT_EQ(call.metadata.find("authorization")->second, "Bearer test-token");
    EXPECT_EQ(call.metadata.count("x-probe-first"), 1u);
    EXPECT_EQ(call.metadata.count("x-probe-second"), 1u);
  }
  // The service-mesh interceptor ran first, keeping the caller's metadata; then the list.
  EXPECT_EQ(first->seen(),
            (std::vector<std::string>(2, "first: authorization=1 x-service-cluster=1")));
  EXPECT_EQ(second->seen(), (std::vector<std::string>(2, "second: x-probe-first=1")));
}

TEST(ServiceMeshTest, StreamingCallsCarryOnlyTheCluster) {
  core_test::StreamingRecorder recorder;
  auto extra = std::make_shared<KeyProbe>("extra", std::vector<std::string>{});
  auto channel = core::grpc::NewServiceMeshClient(ServiceMeshConfig{
      .ServiceName = "direri-api", .Endpoint = recorder.address(), .Interceptors = {extra}});
  ASSERT_TRUE(channel) << channel.error().message();

  const grpc::Status status = core_test::StreamingRecorder::Call(*channel);
  ASSERT_TRUE(status.ok()) << status.error_message();
  const auto calls = recorder.calls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].count("x-service-cluster"), 1u);
  EXPECT_EQ(calls[0].find("x-service-cluster")->second, "direri-api");
  EXPECT_EQ(calls[0].count("authorization"), 1u);
  EXPECT_EQ(calls[0].count("x-probe-extra"), 0u);
  EXPECT_TRUE(extra->seen().empty());
}

TEST(ServiceMeshTest, DialDoesNotWaitForTheServer) {
  // Nothing listens on the port once the server is gone: dialling still succeeds and the
  // failure shows up on the first call.
  std::string address;
  {
    testkit::FakeApiServer gone;
    address = gone.address();
  }
  for (const bool tls : {false, true}) {
    auto channel = core::grpc::NewServiceMeshClient(
        ServiceMeshConfig{.ServiceName = "direri-api", .Endpoint = address, .UseTLS = tls});
    ASSERT_TRUE(channel) << channel.error().message();
    const auto client = services::MakeClient<workflows::v1::WorkflowsAPI>(*channel);
    workflows::v1::GetWorkflowResponse response;
    const grpc::Status status =
        client.Call("GetWorkflow", workflows::v1::GetWorkflowRequest(), response, Signed());
    EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAVAILABLE) << tls;
  }
}

TEST(ServiceMeshTest, TlsChannelRefusesAPlainServer) {
  testkit::FakeApiServer server;
  auto channel = core::grpc::NewServiceMeshClient(
      ServiceMeshConfig{.ServiceName = "direri-api", .Endpoint = server.address(), .UseTLS = true});
  ASSERT_TRUE(channel) << channel.error().message();
  const auto client = services::MakeClient<workflows::v1::WorkflowsAPI>(*channel);
  workflows::v1::GetWorkflowResponse response;
  const grpc::Status status =
      client.Call("GetWorkflow", workflows::v1::GetWorkflowRequest(), response, Signed());
  EXPECT_EQ(status.error_code(), grpc::StatusCode::UNAVAILABLE);
  EXPECT_TRUE(server.CallsTo(kGetWorkflow).empty());
}

}  // namespace

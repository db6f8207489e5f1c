// Runs in a network namespace of its own (see run_in_private_network), where the fixed port of
// the local environment is free.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "schemas/services/client.h"
#include "testkit/fake_api_server.h"

namespace testkit {
namespace {

TEST(PrivateNetwork, OnlyLoopbackExists) {
  // The namespace is new: its only interface is loopback.
  std::ifstream devices("/proc/net/dev");
  std::string line;
  std::vector<std::string> interfaces;
  while (std::getline(devices, line)) {
    if (const auto colon = line.find(':'); colon != std::string::npos) {
      const auto start = line.find_first_not_of(' ');
      interfaces.push_back(line.substr(start, colon - start));
    }
  }
  EXPECT_EQ(interfaces, std::vector<std::string>{"lo"});
}

TEST(PrivateNetwork, FakeServerListensOnTheLocalEnvironmentPort) {
  FakeApiServer::Options options;
  options.address = "127.0.0.1:6000";
  FakeApiServer server(options);
  EXPECT_EQ(server.port(), 6000);

  services::CallOptions call;
  call.timeout = std::chrono::seconds(20);
  call.metadata = {{"authorization", "Bearer test-token"}};
  services::Client client(*services::Describe("users.v1.UsersAPI"),
                          grpc::CreateChannel("127.0.0.1:6000", grpc::InsecureChannelCredentials()),
                          call);
  const auto* method = client.service().Find("GetMe");
  ASSERT_NE(method, nullptr);
  std::unique_ptr<google::protobuf::Message> request(
      google::protobuf::MessageFactory::generated_factory()->GetPrototype(method->request)->New());
  std::unique_ptr<google::protobuf::Message> response(
      google::protobuf::MessageFactory::generated_factory()->GetPrototype(method->response)->New());
  EXPECT_TRUE(client.Call("GetMe", *request, *response).ok());
}

}  // namespace
}  // namespace testkit

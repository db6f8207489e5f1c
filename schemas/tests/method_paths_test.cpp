// Every service method is declared with the path, request and response the server uses, and a
// real loopback server built from the generated service bases answers on exactly those paths.

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/forwarding_services.h"
#include "testkit/loopback_server.h"
#include "testkit/message_filler.h"

namespace schemas::testing {
using namespace testkit;  // NOLINT: the reflection helpers
namespace {

namespace pb = google::protobuf;

struct Method {
  std::string path;
  std::string request;
  std::string response;
  auto operator<=>(const Method&) const = default;
};

std::set<Method> ExpectedMethods() {
  std::ifstream in(std::string(SCHEMAS_TEST_DATA) + "/method_paths.txt");
  std::set<Method> methods;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.starts_with('#')) continue;
    std::istringstream fields(line);
    Method method;
    fields >> method.path >> method.request >> method.response;
    methods.insert(method);
  }
  return methods;
}

std::set<Method> DeclaredMethods() {
  std::set<Method> methods;
  for (const pb::ServiceDescriptor* service : AllServices()) {
    for (int i = 0; i < service->method_count(); ++i) {
      const pb::MethodDescriptor* method = service->method(i);
      EXPECT_FALSE(method->client_streaming() || method->server_streaming()) << method->full_name();
      methods.insert({"/" + service->full_name() + "/" + method->name(),
                      method->input_type()->full_name(), method->output_type()->full_name()});
    }
  }
  return methods;
}

TEST(MethodPaths, DeclaredMethodsAreExactlyTheServersMethods) {
  const std::set<Method> expected = ExpectedMethods();
  ASSERT_FALSE(expected.empty());
  const std::set<Method> declared = DeclaredMethods();
  for (const Method& m : expected) {
    EXPECT_TRUE(declared.contains(m))
        << "missing: " << m.path << " " << m.request << " -> " << m.response;
  }
  for (const Method& m : declared) {
    EXPECT_TRUE(expected.contains(m))
        << "unexpected: " << m.path << " " << m.request << " -> " << m.response;
  }
}

// Answers every call with an empty response and remembers which method the server routed it to.
class RecordingHandler final : public testkit::CallHandler {
 public:
  grpc::Status Handle(grpc::ServerContext&, std::string_view method_path, const pb::Message&,
                      pb::Message&) override {
    std::lock_guard lock(mutex_);
    paths_.emplace_back(method_path);
    return grpc::Status::OK;
  }

  std::vector<std::string> paths() {
    std::lock_guard lock(mutex_);
    return paths_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

grpc::Status CallRaw(grpc::GenericStub& stub, const std::string& path) {
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
  // Zero bytes: the encoding of an empty message, valid for every request type.
  grpc::Slice empty("");
  grpc::ByteBuffer request(&empty, 1);
  grpc::ByteBuffer response;
  grpc::Status status;
  grpc::CompletionQueue queue;
  auto call = stub.PrepareUnaryCall(&context, path, request, &queue);
  call->StartCall();
  call->Finish(&response, &status, nullptr);
  void* tag = nullptr;
  bool ok = false;
  queue.Next(&tag, &ok);
  queue.Shutdown();
  while (queue.Next(&tag, &ok)) {
  }
  return status;
}

TEST(MethodPaths, LoopbackServerAnswersOnEveryPath) {
  RecordingHandler handler;
  testkit::LoopbackServer server(testkit::MakeForwardingServices(handler));
  grpc::GenericStub stub(server.Connect());

  std::vector<std::string> called;
  for (const Method& method : ExpectedMethods()) {
    const grpc::Status status = CallRaw(stub, method.path);
    EXPECT_TRUE(status.ok()) << method.path << ": " << status.error_message();
    called.push_back(method.path);
  }
  EXPECT_EQ(handler.paths(), called);

  const grpc::Status unknown = CallRaw(stub, "/workflows.v1.WorkflowsAPI/NoSuchMethod");
  EXPECT_EQ(unknown.error_code(), grpc::StatusCode::UNIMPLEMENTED);
}

}  // namespace
}  // namespace schemas::testing

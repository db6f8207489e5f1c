#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "auth/v1/auth_api.grpc.pb.h"
#include "schemas/services/client.h"
#include "schemas/services/provider.h"
#include "testkit/forwarding_services.h"
#include "testkit/loopback_server.h"

namespace services {
namespace {

namespace pb = google::protobuf;

TEST(Descriptors, AuthApiListsItsEightUnaryMethodsInOrder) {
  const ServiceDescriptor& service = DescriptorOf<auth::v1::AuthAPI>();
  EXPECT_EQ(service.name, "AuthAPI");
  EXPECT_EQ(service.full_name, "auth.v1.AuthAPI");
  std::vector<std::string> names;
  for (const MethodDescriptor& method : service.methods) {
    names.push_back(method.name);
    EXPECT_EQ(method.call_type, CallType::kUnary);
    EXPECT_EQ(method.path, "/auth.v1.AuthAPI/" + method.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Login", "CreateToken", "Logout", "Delete",
                                             "CreateQRLoginInfo", "ValidateQRLogin", "AllowQRLogin",
                                             "ExchangeSignInCode"}));
  EXPECT_EQ(service.methods[0].request, auth::v1::LoginRequest::descriptor());
  EXPECT_EQ(service.methods[0].response, auth::v1::LoginResponse::descriptor());
  // Built once, the same values on every later request.
  EXPECT_EQ(&DescriptorOf<auth::v1::AuthAPI>(), Describe("auth.v1.AuthAPI"));
  EXPECT_EQ(Describe("auth.v1.NoSuchAPI"), nullptr);
}

// A service whose schema is not linked into the program: a clear end, not a null reference.
struct UnlinkedService {
  static constexpr char const* service_full_name() { return "auth.v1.NoSuchAPI"; }
};

TEST(DescriptorsDeathTest, AServiceWithoutItsSchemaEndsTheProgramSayingSo) {
  EXPECT_DEATH(DescriptorOf<UnlinkedService>(),
               "no descriptor for service auth.v1.NoSuchAPI: its schema's generated code is not "
               "linked");
}

TEST(Provider, HandleMatchesExactMethodNamesOnly) {
  Provider provider(DescriptorOf<auth::v1::AuthAPI>());
  const bool bound = provider.On<auth::v1::LoginRequest, auth::v1::LoginResponse>(
      "Login", [](grpc::ServerContext&, const auth::v1::LoginRequest& request,
                  auth::v1::LoginResponse& response) {
        response.set_user_id("user-of-" + request.username());
        return grpc::Status::OK;
      });
  ASSERT_TRUE(bound);
  EXPECT_FALSE(provider.On("Nope", nullptr));

  for (const MethodDescriptor& method : provider.service().methods) {
    const auto bound = provider.Handle(method.name);
    ASSERT_TRUE(bound.has_value()) << method.name;
    EXPECT_EQ(bound->method, &method);
  }
  for (std::string_view name : {"login", "/auth.v1.AuthAPI/Login", "", "Login "}) {
    EXPECT_FALSE(provider.Handle(name).has_value()) << name;
  }

  grpc::ServerContext context;
  auth::v1::LoginRequest request;
  request.set_username("u1");
  auth::v1::LoginResponse response;
  ASSERT_TRUE(provider.Handle("Login")->run(context, request, response).ok());
  EXPECT_EQ(response.user_id(), "user-of-u1");
  auth::v1::DeleteRequest delete_request;
  auth::v1::DeleteResponse delete_response;
  EXPECT_EQ(provider.Handle("Delete")->run(context, delete_request, delete_response).error_code(),
            grpc::StatusCode::UNIMPLEMENTED);
}

// Records the metadata of every call the loopback server answers.
class MetadataRecorder final : public testkit::CallHandler {
 public:
  grpc::Status Handle(grpc::ServerContext& context, std::string_view, const pb::Message&,
                      pb::Message&) override {
    std::map<std::string, std::string> seen;
    for (const auto& [key, value] : context.client_metadata()) {
      const std::string name(key.data(), key.size());
      if (name.starts_with("x-test")) seen[name] = std::string(value.data(), value.size());
    }
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(seen));
    return grpc::Status::OK;
  }

  std::vector<std::map<std::string, std::string>> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::map<std::string, std::string>> calls_;
};

CallOptions WithMetadata(std::vector<std::pair<std::string, std::string>> pairs) {
  CallOptions options;
  options.metadata = std::move(pairs);
  options.timeout = std::chrono::seconds(20);
  return options;
}

class ClientTest : public ::testing::Test {
 protected:
  MetadataRecorder recorder_;
  testkit::LoopbackServer server_{testkit::MakeForwardingServices(recorder_)};
};

TEST_F(ClientTest, ExplicitCallOptionsReplaceTheDefaultsWhole) {
  Client client = MakeClient<auth::v1::AuthAPI>(
      server_.Connect(), WithMetadata({{"x-test-default", "1"}, {"x-test-shared", "default"}}));
  auth::v1::LogoutResponse response;
  ASSERT_TRUE(client.Call("Logout", auth::v1::LogoutRequest(), response).ok());
  ASSERT_TRUE(client
                  .Call("Logout", auth::v1::LogoutRequest(), response,
                        WithMetadata({{"x-test-shared", "explicit"}}))
                  .ok());
  const auto calls = recorder_.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::map<std::string, std::string>{{"x-test-default", "1"},
                                                          {"x-test-shared", "default"}}));
  EXPECT_EQ(calls[1], (std::map<std::string, std::string>{{"x-test-shared", "explicit"}}));
}

class CountingFactory final : public ClientInterceptorFactory {
 public:
  class Stamp final : public ClientInterceptor {
   public:
    void BeforeCall(const MethodDescriptor& method, grpc::ClientContext& context,
                    const pb::Message&) override {
      context.AddMetadata("x-test-method", method.name);
    }
  };
  std::vector<std::shared_ptr<ClientInterceptor>> InterceptorsFor(
      const MethodDescriptor& method) override {
    ++asked;
    last_method = method.name;
    if (empty) return {};
    return {std::make_shared<Stamp>()};
  }
  std::atomic<int> asked = 0;
  std::string last_method;
  bool empty = false;
};

TEST_F(ClientTest, InterceptorsAreAskedForEveryCallOfTheirMethod) {
  auto factory = std::make_shared<CountingFactory>();
  Client client = MakeClient<auth::v1::AuthAPI>(server_.Connect(), WithMetadata({}), factory);
  auth::v1::CreateTokenResponse token;
  ASSERT_TRUE(client.Call("CreateToken", auth::v1::CreateTokenRequest(), token).ok());
  ASSERT_TRUE(client.Call("CreateToken", auth::v1::CreateTokenRequest(), token).ok());
  EXPECT_EQ(factory->asked, 2);
  EXPECT_EQ(factory->last_method, "CreateToken");

  factory->empty = true;  // An empty list is the same as no factory.
  ASSERT_TRUE(client.Call("CreateToken", auth::v1::CreateTokenRequest(), token).ok());
  client.set_interceptors(nullptr);
  ASSERT_TRUE(client.Call("CreateToken", auth::v1::CreateTokenRequest(), token).ok());

  const auto calls = recorder_.calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].at("x-test-method"), "CreateToken");
  EXPECT_EQ(calls[1].at("x-test-method"), "CreateToken");
  EXPECT_TRUE(calls[2].empty());
  EXPECT_TRUE(calls[3].empty());
  EXPECT_EQ(factory->asked, 3);
}

TEST_F(ClientTest, WrongMessagesAndUnknownMethodsFailWithoutACall) {
  Client client = MakeClient<auth::v1::AuthAPI>(server_.Connect());
  auth::v1::LoginResponse response;
  EXPECT_EQ(client.Call("Login", auth::v1::LogoutRequest(), response).error_code(),
            grpc::StatusCode::INVALID_ARGUMENT);
  EXPECT_EQ(client.Call("login", auth::v1::LoginRequest(), response).error_code(),
            grpc::StatusCode::UNIMPLEMENTED);
  EXPECT_TRUE(recorder_.calls().empty());
}

TEST_F(ClientTest, MetadataGrpcWouldRefuseFailsTheCallBeforeItStarts) {
  // gRPC would end the process on each of these; the call fails instead, and its error names
  // the key but never the value.
  const struct {
    std::pair<std::string, std::string> pair;
    std::string error;
  } refused[] = {
      {{"x-test-token", "Bearer secret\tpart"},
       R"(metadata "x-test-token" holds a character that cannot be sent)"},
      {{"x-test-token", "secret\r\npart"},
       R"(metadata "x-test-token" holds a character that cannot be sent)"},
      {{"x-test-token", "secret\x7fpart"},
       R"(metadata "x-test-token" holds a character that cannot be sent)"},
      {{"x-test-token", "secret\xc3\xa9part"},
       R"(metadata "x-test-token" holds a character that cannot be sent)"},
      {{"x-test-token", std::string("secret\0part", 11)},
       R"(metadata "x-test-token" holds a character that cannot be sent)"},
      {{"X-Test-Token", "secret"}, R"(metadata key "X-Test-Token" cannot be sent)"},
      {{"", "secret"}, R"(metadata key "" cannot be sent)"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.error);
    // Passed with the call and as the defaults alike.
    Client client = MakeClient<auth::v1::AuthAPI>(server_.Connect(), WithMetadata({c.pair}));
    auth::v1::LogoutResponse response;
    for (const grpc::Status& status : {client.Call("Logout", auth::v1::LogoutRequest(), response),
                                       client.Call("Logout", auth::v1::LogoutRequest(), response,
                                                   WithMetadata({{"x-test-fine", "1"}, c.pair}))}) {
      EXPECT_EQ(status.error_code(), grpc::StatusCode::INVALID_ARGUMENT);
      EXPECT_EQ(status.error_message(), c.error);
    }
  }
  EXPECT_TRUE(recorder_.calls().empty());

  // Every printable ASCII character passes, and a binary key takes any bytes.
  std::string printable;
  for (char c = 0x20; c < 0x7f; ++c) printable.push_back(c);
  Client client = MakeClient<auth::v1::AuthAPI>(server_.Connect());
  auth::v1::LogoutResponse response;
  ASSERT_TRUE(client
                  .Call("Logout", auth::v1::LogoutRequest(), response,
                        WithMetadata({{"x-test-text", printable},
                                      {"x-test-raw-bin", std::string("\0\n\xff", 3)}}))
                  .ok());
  const auto calls = recorder_.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].at("x-test-text"), printable);
  EXPECT_EQ(calls[0].at("x-test-raw-bin"), std::string("\0\n\xff", 3));
}

TEST_F(ClientTest, ReplacingDefaultsWhileCallsStartNeverMixesThem) {
  const CallOptions a = WithMetadata({{"x-test-a1", "a"}, {"x-test-a2", "a"}});
  const CallOptions b = WithMetadata({{"x-test-b1", "b"}, {"x-test-b2", "b"}});
  Client client = MakeClient<auth::v1::AuthAPI>(server_.Connect(), a);
  std::atomic<bool> stop = false;
  std::thread flipper([&] {
    for (int i = 0; !stop; ++i) client.set_default_call_options(i % 2 == 0 ? b : a);
  });
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      auth::v1::LogoutResponse response;
      for (int i = 0; i < 25; ++i) {
        EXPECT_TRUE(client.Call("Logout", auth::v1::LogoutRequest(), response).ok());
      }
    });
  }
  for (auto& caller : callers) caller.join();
  stop = true;
  flipper.join();
  for (const auto& seen : recorder_.calls()) {
    const bool all_a = seen.size() == 2 && seen.contains("x-test-a1") && seen.contains("x-test-a2");
    const bool all_b = seen.size() == 2 && seen.contains("x-test-b1") && seen.contains("x-test-b2");
    EXPECT_TRUE(all_a || all_b);
  }
}

}  // namespace
}  // namespace services

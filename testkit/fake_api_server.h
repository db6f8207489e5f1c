#pragma once

#include <google/protobuf/message.h>
#include <grpcpp/grpcpp.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/forwarding_services.h"
#include "testkit/loopback_server.h"

namespace testkit {

// One call the fake server received.
struct RecordedCall {
  std::string path;  // "/workflows.v1.WorkflowsAPI/GetWorkflow"
  std::shared_ptr<const google::protobuf::Message> request;
  std::multimap<std::string, std::string> metadata;  // what the client sent, keys lower case
  grpc::Status status;                               // what the server answered
};

// The product's API server as tests need it: every service of the schema library on a real
// loopback gRPC server (plain HTTP/2, as the local environment uses), answering from scripts
// held in memory and recording every call.
//
// Each call must carry "authorization: Bearer <token>" with an accepted token (else
// UNAUTHENTICATED), unless its method is allowed without one. "x-direri-client" and
// "x-direri-build" travel together or not at all, and the client is "mac" or "virir" (else
// INVALID_ARGUMENT). Without a script a method answers OK with an empty response.
class FakeApiServer {
 public:
  static constexpr std::string_view kToken = "test-token";

  struct Options {
    // "host:port"; port 0 picks a free one. Tests in a private network namespace may take the
    // local environment's fixed "127.0.0.1:6000".
    std::string address = "127.0.0.1:0";
    // How often clients may ping without a call in flight. The programs ping every 30 s; a
    // default gRPC server would answer that with GOAWAY.
    std::chrono::milliseconds min_ping_interval = std::chrono::seconds(10);
  };

  using Handler = std::function<grpc::Status(const google::protobuf::Message& request,
                                             google::protobuf::Message& response)>;

  FakeApiServer() : FakeApiServer(Options()) {}
  explicit FakeApiServer(Options options);
  ~FakeApiServer();

  FakeApiServer(const FakeApiServer&) = delete;
  FakeApiServer& operator=(const FakeApiServer&) = delete;

  std::string address() const { return server_->address(); }
  int port() const { return server_->port(); }
  // A plain channel to the server.
  std::shared_ptr<grpc::Channel> Connect() const { return server_->Connect(); }

  // Tokens. `kToken` is accepted from the start.
  void AcceptToken(std::string token);
  void RefuseToken(std::string_view token);
  // Lets a method be called without a token (sign-in calls).
  void AllowWithoutToken(std::string_view path);

  // Scripts for one method, by full path. Answers queue up in order; each is used once, except
  // the last, which answers every later call too.
  void Reply(std::string_view path, const google::protobuf::Message& response);
  void Fail(std::string_view path, grpc::StatusCode code, std::string message = "");
  void Handle(std::string_view path, Handler handler);
  // Forgets the scripts of one method.
  void Reset(std::string_view path);

  std::vector<RecordedCall> Calls() const;
  std::vector<RecordedCall> CallsTo(std::string_view path) const;

 private:
  class Dispatcher;

  grpc::Status Answer(grpc::ServerContext& context, std::string_view path,
                      const google::protobuf::Message& request,
                      google::protobuf::Message& response);
  grpc::Status CheckMetadata(const std::multimap<std::string, std::string>& metadata,
                             std::string_view path) const;

  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> tokens_;
  std::set<std::string, std::less<>> open_paths_;
  std::map<std::string, std::deque<Handler>, std::less<>> scripts_;
  std::vector<RecordedCall> calls_;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::unique_ptr<LoopbackServer> server_;
};

}  // namespace testkit

#pragma once

#include <grpcpp/grpcpp.h>
#include <grpcpp/impl/service_type.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

// A real gRPC server on loopback, plain HTTP/2, for tests. It owns the services it serves and
// shuts down when destroyed.
class LoopbackServer {
 public:
  struct Options {
    // "host:port"; port 0 picks a free one.
    std::string address = "127.0.0.1:0";
    // Integer channel arguments of the server (keepalive policy and the like).
    std::vector<std::pair<std::string, int>> int_arguments;
  };

  explicit LoopbackServer(std::vector<std::unique_ptr<grpc::Service>> services)
      : LoopbackServer(std::move(services), Options()) {}
  LoopbackServer(std::vector<std::unique_ptr<grpc::Service>> services, Options options);
  ~LoopbackServer();

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // "<host>:<port>".
  std::string address() const;
  // A fresh insecure channel to the server.
  std::shared_ptr<grpc::Channel> Connect() const;

 private:
  std::vector<std::unique_ptr<grpc::Service>> services_;
  std::string host_;
  std::unique_ptr<grpc::Server> server_;
  int port_ = 0;
};

}  // namespace testkit

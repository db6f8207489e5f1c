#pragma once

#include <grpcpp/grpcpp.h>
#include <grpcpp/impl/service_type.h>

#include <memory>
#include <string>
#include <vector>

namespace testkit {

// A real gRPC server on a free loopback port, plain HTTP/2, for tests. It owns the services
// it serves and shuts down when destroyed.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::vector<std::unique_ptr<grpc::Service>> services);
  ~LoopbackServer();

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:<port>".
  std::string address() const;
  // A fresh insecure channel to the server.
  std::shared_ptr<grpc::Channel> Connect() const;

 private:
  std::vector<std::unique_ptr<grpc::Service>> services_;
  std::unique_ptr<grpc::Server> server_;
  int port_ = 0;
};

}  // namespace testkit

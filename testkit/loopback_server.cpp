#include "testkit/loopback_server.h"

#include <stdexcept>

namespace testkit {

LoopbackServer::LoopbackServer(std::vector<std::unique_ptr<grpc::Service>> services)
    : services_(std::move(services)) {
  grpc::ServerBuilder builder;
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
  for (const auto& service : services_) builder.RegisterService(service.get());
  server_ = builder.BuildAndStart();
  if (!server_ || port_ == 0) throw std::runtime_error("loopback gRPC server did not start");
}

LoopbackServer::~LoopbackServer() { server_->Shutdown(); }

std::string LoopbackServer::address() const { return "127.0.0.1:" + std::to_string(port_); }

std::shared_ptr<grpc::Channel> LoopbackServer::Connect() const {
  return grpc::CreateChannel(address(), grpc::InsecureChannelCredentials());
}

}  // namespace testkit

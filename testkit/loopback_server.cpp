#include "testkit/loopback_server.h"

#include <chrono>
#include <stdexcept>

namespace testkit {

LoopbackServer::LoopbackServer(std::vector<std::unique_ptr<grpc::Service>> services,
                               Options options)
    : services_(std::move(services)), host_(options.address.substr(0, options.address.rfind(':'))) {
  grpc::ServerBuilder builder;
  builder.AddListeningPort(options.address, grpc::InsecureServerCredentials(), &port_);
  for (const auto& [name, value] : options.int_arguments) builder.AddChannelArgument(name, value);
  for (const auto& service : services_) builder.RegisterService(service.get());
  server_ = builder.BuildAndStart();
  if (!server_ || port_ == 0) {
    throw std::runtime_error("gRPC test server did not start on " + options.address);
  }
}

LoopbackServer::~LoopbackServer() {
  // Calls still open (a client that never finished its call) are cancelled after a moment
  // rather than holding the test up.
  server_->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(500));
}

std::string LoopbackServer::address() const { return host_ + ":" + std::to_string(port_); }

std::shared_ptr<grpc::Channel> LoopbackServer::Connect() const {
  return grpc::CreateChannel(address(), grpc::InsecureChannelCredentials());
}

}  // namespace testkit

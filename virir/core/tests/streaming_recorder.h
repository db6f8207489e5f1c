#pragma once

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/impl/rpc_service_method.h>
#include <grpcpp/support/method_handler.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "testkit/loopback_server.h"

namespace core_test {

// A bidirectional streaming method on a real loopback server that records the metadata each
// call brought and answers OK at once; the API's own services are unary only.
class StreamingRecorder {
 public:
  static constexpr const char* kMethod = "/recorder.v1.Recorder/Stream";
  using Metadata = std::multimap<std::string, std::string>;

  explicit StreamingRecorder(std::string address = "127.0.0.1:0") {
    auto service = std::make_unique<Service>(this);
    std::vector<std::unique_ptr<grpc::Service>> services;
    services.push_back(std::move(service));
    testkit::LoopbackServer::Options options;
    options.address = std::move(address);
    server_ = std::make_unique<testkit::LoopbackServer>(std::move(services), options);
  }

  std::string address() const { return server_->address(); }

  std::vector<Metadata> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  // Opens one streaming call on `channel`, sends nothing and waits for the answer.
  static grpc::Status Call(const std::shared_ptr<grpc::Channel>& channel) {
    grpc::GenericStub stub(channel);
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
    context.AddMetadata("authorization", "Bearer test-token");
    grpc::CompletionQueue queue;
    auto call = stub.PrepareCall(&context, kMethod, &queue);
    const auto step = [&](int tag) {
      void* got = nullptr;
      bool ok = false;
      return queue.Next(&got, &ok) && got == reinterpret_cast<void*>(tag) && ok;
    };
    grpc::Status status;
    call->StartCall(reinterpret_cast<void*>(1));
    if (step(1)) {
      call->WritesDone(reinterpret_cast<void*>(2));
      step(2);
    }
    call->Finish(&status, reinterpret_cast<void*>(3));
    step(3);
    queue.Shutdown();
    void* ignored = nullptr;
    bool ok = false;
    while (queue.Next(&ignored, &ok)) {
    }
    return status;
  }

 private:
  class Service : public grpc::Service {
   public:
    explicit Service(StreamingRecorder* owner) {
      AddMethod(new grpc::internal::RpcServiceMethod(
          kMethod, grpc::internal::RpcMethod::BIDI_STREAMING,
          new grpc::internal::BidiStreamingHandler<Service, grpc::ByteBuffer, grpc::ByteBuffer>(
              [owner](Service*, grpc::ServerContext* context,
                      grpc::ServerReaderWriter<grpc::ByteBuffer, grpc::ByteBuffer>*) {
                Metadata metadata;
                for (const auto& [key, value] : context->client_metadata()) {
                  metadata.emplace(std::string(key.data(), key.size()),
                                   std::string(value.data(), value.size()));
                }
                std::lock_guard lock(owner->mutex_);
                owner->calls_.push_back(std::move(metadata));
                return grpc::Status::OK;
              },
              this)));
    }
  };

  mutable std::mutex mutex_;
  std::vector<Metadata> calls_;
  std::unique_ptr<testkit::LoopbackServer> server_;
};

}  // namespace core_test

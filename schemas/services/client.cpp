#include "schemas/services/client.h"

#include <grpcpp/completion_queue.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/impl/codegen/proto_utils.h>

#include "schemas/services/metadata.h"

namespace services {

namespace pb = google::protobuf;

Client::Client(const ServiceDescriptor& service, std::shared_ptr<grpc::ChannelInterface> channel,
               CallOptions default_call_options,
               std::shared_ptr<ClientInterceptorFactory> interceptors)
    : service_(service),
      channel_(std::move(channel)),
      default_call_options_(std::move(default_call_options)),
      interceptors_(std::move(interceptors)) {}

CallOptions Client::default_call_options() const {
  std::lock_guard lock(mutex_);
  return default_call_options_;
}

void Client::set_default_call_options(CallOptions options) {
  std::lock_guard lock(mutex_);
  default_call_options_ = std::move(options);
}

std::shared_ptr<ClientInterceptorFactory> Client::interceptors() const {
  std::lock_guard lock(mutex_);
  return interceptors_;
}

void Client::set_interceptors(std::shared_ptr<ClientInterceptorFactory> factory) {
  std::lock_guard lock(mutex_);
  interceptors_ = std::move(factory);
}

grpc::Status Client::Call(std::string_view method_name, const pb::Message& request,
                          pb::Message& response, const std::optional<CallOptions>& options) const {
  const MethodDescriptor* method = service_.Find(method_name);
  if (method == nullptr) {
    return grpc::Status(grpc::StatusCode::UNIMPLEMENTED,
                        service_.full_name + " has no method " + std::string(method_name));
  }
  if (request.GetDescriptor() != method->request || response.GetDescriptor() != method->response) {
    return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT,
                        method->path + " takes " + method->request->full_name() + " and answers " +
                            method->response->full_name());
  }

  grpc::ClientContext context;
  // Options: those passed, else the defaults as they are now; never a mixture.
  const CallOptions call_options = options ? *options : default_call_options();
  // gRPC would end the process on metadata it cannot send: such a call fails here instead.
  if (auto sendable = CheckMetadata(call_options.metadata); !sendable) {
    return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, sendable.error().message());
  }
  call_options.ApplyTo(context);
  base::Context::Registration cancelled;
  if (call_options.context) {
    if (auto ended = call_options.context->Err()) {
      return grpc::Status(ended->Is(base::kCanceled) ? grpc::StatusCode::CANCELLED
                                                     : grpc::StatusCode::DEADLINE_EXCEEDED,
                          ended->message());
    }
    cancelled = call_options.context->OnCancel([&context] { context.TryCancel(); });
  }
  // Interceptors: asked of the factory anew for every call, outside the lock.
  std::vector<std::shared_ptr<ClientInterceptor>> call_interceptors;
  if (std::shared_ptr<ClientInterceptorFactory> factory = interceptors()) {
    call_interceptors = factory->InterceptorsFor(*method);
  }
  for (const auto& interceptor : call_interceptors) {
    interceptor->BeforeCall(*method, context, request);
  }

  // A completion queue of the call's own: gRPC's shared callback queue is not used.
  grpc::CompletionQueue queue;
  grpc::TemplatedGenericStub<pb::Message, pb::Message> stub(channel_);
  auto call = stub.PrepareUnaryCall(&context, method->path, request, &queue);
  call->StartCall();
  grpc::Status status;
  call->Finish(&response, &status, nullptr);
  void* tag = nullptr;
  bool ok = false;
  queue.Next(&tag, &ok);
  queue.Shutdown();
  while (queue.Next(&tag, &ok)) {
  }

  for (const auto& interceptor : call_interceptors) {
    interceptor->AfterCall(*method, status, status.ok() ? &response : nullptr);
  }
  return status;
}

}  // namespace services

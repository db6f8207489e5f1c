#pragma once

#include <google/protobuf/message.h>
#include <grpcpp/channel.h>
#include <grpcpp/support/status.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "schemas/services/call_options.h"
#include "schemas/services/descriptors.h"
#include "schemas/services/interceptors.h"

namespace services {

template <typename Response>
struct CallResult {
  grpc::Status status;
  Response response;  // Meaningful only when `status` is OK.
};

// A client of one service on a shared channel. It neither opens nor closes the channel.
// Safe to share between threads: the default call options and the interceptor factory may be
// replaced while calls start; each call sees the old or the new value whole.
class Client {
 public:
  Client(const ServiceDescriptor& service, std::shared_ptr<grpc::ChannelInterface> channel,
         CallOptions default_call_options = {},
         std::shared_ptr<ClientInterceptorFactory> interceptors = nullptr);

  const ServiceDescriptor& service() const { return service_; }

  CallOptions default_call_options() const;
  void set_default_call_options(CallOptions options);
  std::shared_ptr<ClientInterceptorFactory> interceptors() const;
  void set_interceptors(std::shared_ptr<ClientInterceptorFactory> factory);

  // Makes a unary call of `method_name` and waits for its answer, which fills `response` on
  // success. `options`, when given, replace the defaults whole. Metadata that cannot be sent
  // (CheckMetadata) fails the call with INVALID_ARGUMENT and CheckMetadata's message. Callers that
  // must not block run calls on a worker of their own.
  grpc::Status Call(std::string_view method_name, const google::protobuf::Message& request,
                    google::protobuf::Message& response,
                    const std::optional<CallOptions>& options = std::nullopt) const;

  template <typename Response>
  CallResult<Response> Call(std::string_view method_name, const google::protobuf::Message& request,
                            const std::optional<CallOptions>& options = std::nullopt) const {
    CallResult<Response> result;
    result.status = Call(method_name, request, result.response, options);
    return result;
  }

 private:
  const ServiceDescriptor& service_;
  std::shared_ptr<grpc::ChannelInterface> channel_;
  mutable std::mutex mutex_;
  CallOptions default_call_options_;
  std::shared_ptr<ClientInterceptorFactory> interceptors_;
};

// A client of a generated service class: `MakeClient<auth::v1::AuthAPI>(channel)`.
template <typename Service>
Client MakeClient(std::shared_ptr<grpc::ChannelInterface> channel, CallOptions defaults = {},
                  std::shared_ptr<ClientInterceptorFactory> interceptors = nullptr) {
  return Client(DescriptorOf<Service>(), std::move(channel), std::move(defaults),
                std::move(interceptors));
}

}  // namespace services

#pragma once

#include <google/protobuf/message.h>
#include <grpcpp/server_context.h>
#include <grpcpp/support/status.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "schemas/services/descriptors.h"
#include "schemas/services/interceptors.h"

namespace services {

// The server side of one service: a handler per method, found by method name.
class Provider {
 public:
  using Handler = std::function<grpc::Status(grpc::ServerContext& context,
                                             const google::protobuf::Message& request,
                                             google::protobuf::Message& response)>;

  // A handler bound to its method, with the interceptors of that method applied.
  struct Bound {
    const MethodDescriptor* method = nullptr;
    Handler run;
  };

  explicit Provider(const ServiceDescriptor& service,
                    std::shared_ptr<ServerInterceptorFactory> interceptors = nullptr);

  const ServiceDescriptor& service() const { return service_; }
  const std::string& service_name() const { return service_.full_name; }

  // Sets the handler of one method; false when the service has no method of that name.
  bool On(std::string_view method_name, Handler handler);

  template <typename Request, typename Response>
  bool On(std::string_view method_name,
          std::function<grpc::Status(grpc::ServerContext&, const Request&, Response&)> handler) {
    return On(method_name, [handler = std::move(handler)](grpc::ServerContext& context,
                                                          const google::protobuf::Message& request,
                                                          google::protobuf::Message& response) {
      return handler(context, static_cast<const Request&>(request),
                     static_cast<Response&>(response));
    });
  }

  // The handler for `method_name`, the last segment of a call's path, compared exactly and
  // case-sensitively with the service's methods in their declared order; none when no method
  // matches. A method without a handler of its own answers UNIMPLEMENTED.
  std::optional<Bound> Handle(std::string_view method_name) const;

 private:
  const ServiceDescriptor& service_;
  std::shared_ptr<ServerInterceptorFactory> interceptors_;
  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace services

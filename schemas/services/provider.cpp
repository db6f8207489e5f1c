#include "schemas/services/provider.h"

namespace services {

Provider::Provider(const ServiceDescriptor& service,
                   std::shared_ptr<ServerInterceptorFactory> interceptors)
    : service_(service), interceptors_(std::move(interceptors)) {}

bool Provider::On(std::string_view method_name, Handler handler) {
  if (service_.Find(method_name) == nullptr) return false;
  handlers_[std::string(method_name)] = std::move(handler);
  return true;
}

std::optional<Provider::Bound> Provider::Handle(std::string_view method_name) const {
  const MethodDescriptor* method = service_.Find(method_name);
  if (method == nullptr) return std::nullopt;

  Handler handler;
  if (auto it = handlers_.find(method_name); it != handlers_.end()) {
    handler = it->second;
  } else {
    handler = [method](grpc::ServerContext&, const google::protobuf::Message&,
                       google::protobuf::Message&) {
      return grpc::Status(grpc::StatusCode::UNIMPLEMENTED, method->path + " is not implemented");
    };
  }
  std::vector<std::shared_ptr<ServerInterceptor>> interceptors;
  if (interceptors_) interceptors = interceptors_->InterceptorsFor(*method);

  Bound bound;
  bound.method = method;
  bound.run = [method, handler = std::move(handler), interceptors = std::move(interceptors)](
                  grpc::ServerContext& context, const google::protobuf::Message& request,
                  google::protobuf::Message& response) {
    for (const auto& interceptor : interceptors) {
      grpc::Status status = interceptor->BeforeHandler(*method, context, request);
      if (!status.ok()) return status;
    }
    return handler(context, request, response);
  };
  return bound;
}

}  // namespace services

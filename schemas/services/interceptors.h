#pragma once

#include <google/protobuf/message.h>
#include <grpcpp/client_context.h>
#include <grpcpp/server_context.h>
#include <grpcpp/support/status.h>

#include <memory>
#include <vector>

#include "schemas/services/descriptors.h"

namespace services {

// Sees one client call before it starts and when it ends.
class ClientInterceptor {
 public:
  virtual ~ClientInterceptor() = default;
  virtual void BeforeCall(const MethodDescriptor& method, grpc::ClientContext& context,
                          const google::protobuf::Message& request) = 0;
  virtual void AfterCall(const MethodDescriptor&, const grpc::Status&,
                         const google::protobuf::Message* /*response, on success*/) {}
};

// Gives the interceptors for calls of one method. Asked anew for every call, on the calling
// thread and outside any client lock, so it may be asked from several threads at once.
class ClientInterceptorFactory {
 public:
  virtual ~ClientInterceptorFactory() = default;
  virtual std::vector<std::shared_ptr<ClientInterceptor>> InterceptorsFor(
      const MethodDescriptor& method) = 0;
};

// Sees one call a provider answers, before its handler runs; a non-OK status answers the call
// without running the handler.
class ServerInterceptor {
 public:
  virtual ~ServerInterceptor() = default;
  virtual grpc::Status BeforeHandler(const MethodDescriptor& method, grpc::ServerContext& context,
                                     const google::protobuf::Message& request) = 0;
};

class ServerInterceptorFactory {
 public:
  virtual ~ServerInterceptorFactory() = default;
  virtual std::vector<std::shared_ptr<ServerInterceptor>> InterceptorsFor(
      const MethodDescriptor& method) = 0;
};

}  // namespace services

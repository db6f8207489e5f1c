#pragma once

#include <google/protobuf/message.h>

#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "schemas/services/client.h"
#include "virir/core/grpc/status_error.h"
#include "virir/internal/networking/zeru/access_token.h"

namespace zeru {

// Options of one API call: "authorization" = "Bearer " + the token's value now, under the
// caller's context (its deadline and cancellation). Clients set no deadline of their own and
// never retry.
services::CallOptions AuthOptions(const base::Context& context, const AccessToken& token);

// Makes one unary call with the bearer token; a failed call becomes the status error of
// core::grpc (its code stays testable).
template <typename Response>
base::Result<Response> Call(const services::Client& client, std::string_view method,
                            const google::protobuf::Message& request, const base::Context& context,
                            const AccessToken& token) {
  Response response;
  const grpc::Status status = client.Call(method, request, response, AuthOptions(context, token));
  if (!status.ok()) return std::unexpected(core::grpc::StatusError(status, &context));
  return response;
}

}  // namespace zeru

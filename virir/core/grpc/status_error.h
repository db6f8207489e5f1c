#pragma once

#include <grpcpp/support/status.h>

#include <optional>

#include "base/context.h"
#include "base/error.h"

// The one mapping of a failed gRPC call to an error: the text reads "rpc error: code = <Code>
// desc = <message>", and the status code stays testable through the error's kinds.
namespace core::grpc {

// The kind every failed call carries, whatever its code.
inline constexpr base::ErrorKind kRpcError{"rpc error"};

// The kind for one status code (OK has none and maps to kRpcError).
const base::ErrorKind& KindOf(::grpc::StatusCode code);

// The code's name as the system's messages print it ("Unauthenticated", "NotFound").
std::string_view CodeName(::grpc::StatusCode code);

// The error for a failed call. A call that failed because its context ended also carries the
// context's kind (base::kCanceled or base::kDeadlineExceeded).
base::Error StatusError(const ::grpc::Status& status, const base::Context* context = nullptr);

// The status code an error carries, if it came from a failed call.
std::optional<::grpc::StatusCode> CodeOf(const base::Error& error);

}  // namespace core::grpc

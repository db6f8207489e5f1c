#include "virir/core/grpc/status_error.h"

#include <array>
#include <string>

namespace core::grpc {

namespace {

struct CodeEntry {
  ::grpc::StatusCode code;
  std::string_view name;
  base::ErrorKind kind;
};

// Names as gRPC's status codes print themselves in the system's messages.
constexpr std::array<CodeEntry, 17> kCodes{{
    {::grpc::StatusCode::OK, "OK", base::ErrorKind("rpc OK")},
    {::grpc::StatusCode::CANCELLED, "Canceled", base::ErrorKind("rpc Canceled")},
    {::grpc::StatusCode::UNKNOWN, "Unknown", base::ErrorKind("rpc Unknown")},
    {::grpc::StatusCode::INVALID_ARGUMENT, "InvalidArgument",
     base::ErrorKind("rpc InvalidArgument")},
    {::grpc::StatusCode::DEADLINE_EXCEEDED, "DeadlineExceeded",
     base::ErrorKind("rpc DeadlineExceeded")},
    {::grpc::StatusCode::NOT_FOUND, "NotFound", base::ErrorKind("rpc NotFound")},
    {::grpc::StatusCode::ALREADY_EXISTS, "AlreadyExists", base::ErrorKind("rpc AlreadyExists")},
    {::grpc::StatusCode::PERMISSION_DENIED, "PermissionDenied",
     base::ErrorKind("rpc PermissionDenied")},
    {::grpc::StatusCode::RESOURCE_EXHAUSTED, "ResourceExhausted",
     base::ErrorKind("rpc ResourceExhausted")},
    {::grpc::StatusCode::FAILED_PRECONDITION, "FailedPrecondition",
     base::ErrorKind("rpc FailedPrecondition")},
    {::grpc::StatusCode::ABORTED, "Aborted", base::ErrorKind("rpc Aborted")},
    {::grpc::StatusCode::OUT_OF_RANGE, "OutOfRange", base::ErrorKind("rpc OutOfRange")},
    {::grpc::StatusCode::UNIMPLEMENTED, "Unimplemented", base::ErrorKind("rpc Unimplemented")},
    {::grpc::StatusCode::INTERNAL, "Internal", base::ErrorKind("rpc Internal")},
    {::grpc::StatusCode::UNAVAILABLE, "Unavailable", base::ErrorKind("rpc Unavailable")},
    {::grpc::StatusCode::DATA_LOSS, "DataLoss", base::ErrorKind("rpc DataLoss")},
    {::grpc::StatusCode::UNAUTHENTICATED, "Unauthenticated",
     base::ErrorKind("rpc Unauthenticated")},
}};

const CodeEntry* Find(::grpc::StatusCode code) {
  for (const auto& entry : kCodes) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

}  // namespace

const base::ErrorKind& KindOf(::grpc::StatusCode code) {
  const CodeEntry* entry = Find(code);
  if (entry == nullptr || code == ::grpc::StatusCode::OK) return kRpcError;
  return entry->kind;
}

std::string_view CodeName(::grpc::StatusCode code) {
  const CodeEntry* entry = Find(code);
  return entry != nullptr ? entry->name : "Unknown";
}

base::Error StatusError(const ::grpc::Status& status, const base::Context* context) {
  const ::grpc::StatusCode code = status.error_code();
  std::string text = "rpc error: code = ";
  if (Find(code) != nullptr) {
    text += CodeName(code);
  } else {
    text += "Code(" + std::to_string(static_cast<int>(code)) + ")";
  }
  text += " desc = " + status.error_message();
  base::Error error(kRpcError, text);
  if (code != ::grpc::StatusCode::OK) error.Also(KindOf(code));
  if (context != nullptr &&
      (code == ::grpc::StatusCode::CANCELLED || code == ::grpc::StatusCode::DEADLINE_EXCEEDED)) {
    if (auto ended = context->Err()) {
      error.Also(ended->Is(base::kCanceled) ? base::kCanceled : base::kDeadlineExceeded);
    }
  }
  return error;
}

std::optional<::grpc::StatusCode> CodeOf(const base::Error& error) {
  if (!error.Is(kRpcError)) return std::nullopt;
  for (const auto& entry : kCodes) {
    if (entry.code != ::grpc::StatusCode::OK && error.Is(entry.kind)) return entry.code;
  }
  return std::nullopt;
}

}  // namespace core::grpc

#pragma once

#include <grpcpp/support/status.h>

namespace core {

// True when the server refused the call because this version of the app is too old: status
// FAILED_PRECONDITION with a message beginning with "update required" (exactly, lower case).
// The API client's error mapping then calls AppUpdateService::requireUpdate.
inline bool IsUpdateRequired(const grpc::Status& status) {
  return status.error_code() == grpc::StatusCode::FAILED_PRECONDITION &&
         status.error_message().starts_with("update required");
}

}  // namespace core

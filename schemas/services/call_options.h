#pragma once

#include <grpcpp/client_context.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace services {

// What a caller may set on one call. A call uses either the options passed with it or the
// client's defaults, whole; the two are never merged.
struct CallOptions {
  // Time allowed for the call; none means no deadline.
  std::optional<std::chrono::milliseconds> timeout;
  // Metadata pairs sent with the call, in order (e.g. "authorization").
  std::vector<std::pair<std::string, std::string>> metadata;
  // Wait for the channel to connect instead of failing fast.
  bool wait_for_ready = false;

  void ApplyTo(grpc::ClientContext& context) const {
    if (timeout) context.set_deadline(std::chrono::system_clock::now() + *timeout);
    for (const auto& [key, value] : metadata) context.AddMetadata(key, value);
    context.set_wait_for_ready(wait_for_ready);
  }
};

}  // namespace services

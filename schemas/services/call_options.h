#pragma once

#include <grpcpp/client_context.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"

namespace services {

// What a caller may set on one call. A call uses either the options passed with it or the
// client's defaults, whole; the two are never merged.
struct CallOptions {
  // Time allowed for the call; none means no deadline.
  std::optional<std::chrono::milliseconds> timeout;
  // Metadata pairs sent with the call, in order (e.g. "authorization"). A call whose pairs
  // CheckMetadata (metadata.h) refuses fails with INVALID_ARGUMENT without being started.
  std::vector<std::pair<std::string, std::string>> metadata;
  // Wait for the channel to connect instead of failing fast.
  bool wait_for_ready = false;
  // What the call runs under: its deadline becomes the call's deadline (the earlier of it and
  // `timeout`), and cancelling it cancels the call.
  std::optional<base::Context> context;

  void ApplyTo(grpc::ClientContext& context) const {
    std::optional<std::chrono::system_clock::time_point> deadline;
    if (timeout) deadline = std::chrono::system_clock::now() + *timeout;
    if (this->context && this->context->deadline()) {
      const auto real = this->context->clock().RealDeadline(*this->context->deadline());
      const auto left = std::max(real - std::chrono::steady_clock::now(),
                                 std::chrono::steady_clock::duration::zero());
      const auto at = std::chrono::system_clock::now() +
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(left);
      if (!deadline || at < *deadline) deadline = at;
    }
    if (deadline) context.set_deadline(*deadline);
    for (const auto& [key, value] : metadata) context.AddMetadata(key, value);
    context.set_wait_for_ready(wait_for_ready);
  }
};

}  // namespace services

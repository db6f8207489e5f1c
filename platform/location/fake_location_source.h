#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "platform/location/location_source.h"

namespace platform::location {

// A location source that tests drive: it records the requests and answers them when told.
// Thread-safe.
class FakeLocationSource final : public LocationSource {
 public:
  explicit FakeLocationSource(Authorization initial = Authorization::notDetermined);

  Authorization authorization() const override;
  void RequestAuthorization(std::function<void()> decided) override;
  void RequestLocation(std::function<void(std::optional<Fix>)> done) override;

  // Settles the open authorization question (runs its `decided`).
  void Decide(Authorization authorization);
  // Answers the outstanding location request; false when none is outstanding.
  bool Deliver(std::optional<Fix> fix);

  int authorization_requests() const;
  int location_requests() const;
  bool location_outstanding() const;

 private:
  mutable std::mutex mutex_;
  Authorization authorization_;
  std::function<void()> decided_;
  std::function<void(std::optional<Fix>)> pending_;
  int authorization_requests_ = 0;
  int location_requests_ = 0;
};

}  // namespace platform::location

#include "platform/location/fake_location_source.h"

#include <utility>

namespace platform::location {

FakeLocationSource::FakeLocationSource(Authorization initial) : authorization_(initial) {}

Authorization FakeLocationSource::authorization() const {
  std::lock_guard lock(mutex_);
  return authorization_;
}

void FakeLocationSource::RequestAuthorization(std::function<void()> decided) {
  std::lock_guard lock(mutex_);
  ++authorization_requests_;
  decided_ = std::move(decided);
}

void FakeLocationSource::RequestLocation(std::function<void(std::optional<Fix>)> done) {
  std::lock_guard lock(mutex_);
  ++location_requests_;
  pending_ = std::move(done);
}

void FakeLocationSource::Decide(Authorization authorization) {
  std::function<void()> decided;
  {
    std::lock_guard lock(mutex_);
    authorization_ = authorization;
    decided = std::exchange(decided_, nullptr);
  }
  if (decided) decided();
}

bool FakeLocationSource::Deliver(std::optional<Fix> fix) {
  std::function<void(std::optional<Fix>)> done;
  {
    std::lock_guard lock(mutex_);
    done = std::exchange(pending_, nullptr);
  }
  if (!done) return false;
  done(std::move(fix));
  return true;
}

int FakeLocationSource::authorization_requests() const {
  std::lock_guard lock(mutex_);
  return authorization_requests_;
}

int FakeLocationSource::location_requests() const {
  std::lock_guard lock(mutex_);
  return location_requests_;
}

bool FakeLocationSource::location_outstanding() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(pending_);
}

}  // namespace platform::location

#include "app/core/device_location_service.h"

#include <cmath>
#include <utility>

#include "app/core/main_queue.h"
#include "app/core/reverse_geocoder.h"
#include "base/text.h"
#include "schemas/rules/hpke/device_location.h"
#include "schemas/rules/hpke/sealed_payload.h"

namespace core {

using platform::location::Authorization;
using platform::location::Fix;

struct DeviceLocationService::Request {
  std::string reason;
  std::string asker;
  std::string request_id;
  std::string reply_public_key;
  std::function<void(Result)> done;
};

namespace {

std::unexpected<DeviceLocationService::Failure> Fail(DeviceLocationService::Failure::Kind kind,
                                                     std::string_view message) {
  return std::unexpected(DeviceLocationService::Failure{kind, std::string(message)});
}

// A point in time as a protobuf timestamp: whole seconds and the nanoseconds after them.
void SetTimestamp(google::protobuf::Timestamp& out, std::chrono::system_clock::time_point at) {
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch());
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  out.set_seconds(seconds.count());
  out.set_nanos(static_cast<std::int32_t>((since_epoch - seconds).count()));
}

}  // namespace

DeviceLocationService::DeviceLocationService(MainQueue& main,
                                             platform::scheduler::Scheduler& scheduler,
                                             platform::location::LocationSource& source,
                                             AlertPresenter& alerts, ReverseGeocoder& geocoder)
    : main_(main),
      scheduler_(scheduler),
      source_(source),
      alerts_(alerts),
      geocoder_(geocoder),
      alive_(std::make_shared<bool>(true)) {}

DeviceLocationService::~DeviceLocationService() {
  *alive_ = false;
  if (timeout_ != 0) scheduler_.Cancel(timeout_);
}

std::string_view DeviceLocationService::clientActionResultInfo() {
  return rules::hpke::kSealedPayloadInfo;
}

Alert DeviceLocationService::consentAlert(std::string_view asker, std::string_view reason) {
  Alert alert;
  alert.message = "Allow Direri to use this Mac's location?";
  std::string text = "Asked by ";
  text += asker;
  const auto trimmed = base::TrimSpace(reason);
  if (!trimmed.empty()) {
    text += " ";
    text += trimmed;
  }
  text +=
      ".\n\nThe session's AI is told only the city this Mac is in. The exact position is used "
      "only in the lookups it runs for you, such as a search nearby.";
  alert.informativeText = std::move(text);
  alert.buttons = {"Allow", "Don't Allow"};
  return alert;
}

void DeviceLocationService::locate(std::string reason, std::string asker, std::string request_id,
                                   std::string reply_public_key, std::function<void(Result)> done) {
  auto request =
      std::make_shared<Request>(Request{std::move(reason), std::move(asker), std::move(request_id),
                                        std::move(reply_public_key), std::move(done)});
  if (request->reply_public_key.empty() || request->request_id.empty()) {
    finish(request, Fail(Failure::Kind::failed, kNoKeyMessage));
    return;
  }
  switch (source_.authorization()) {
    case Authorization::authorized:
      afterAuthorization(std::move(request));
      return;
    case Authorization::notDetermined:
      askForConsent(std::move(request));
      return;
    case Authorization::denied:
      finish(request, Fail(Failure::Kind::denied, kServicesOffMessage));
      return;
  }
}

void DeviceLocationService::askForConsent(std::shared_ptr<Request> request) {
  std::weak_ptr<bool> alive = alive_;
  alerts_.present(consentAlert(request->asker, request->reason),
                  [this, alive, request](int button) {
                    if (alive.expired()) return;
                    if (button != 0) {
                      finish(request, Fail(Failure::Kind::denied, kDeclinedMessage));
                      return;
                    }
                    authorizationWaiters_.push_back([this, request] {
                      if (source_.authorization() != Authorization::authorized) {
                        finish(request, Fail(Failure::Kind::denied, kServicesOffMessage));
                        return;
                      }
                      afterAuthorization(request);
                    });
                    // A question already open is asked again: its answer resumes every waiter.
                    source_.RequestAuthorization([this, alive, main = &main_] {
                      main->Post([this, alive] {
                        if (!alive.expired()) authorizationDecided();
                      });
                    });
                  });
}

void DeviceLocationService::authorizationDecided() {
  if (source_.authorization() == Authorization::notDetermined) return;
  auto waiters = std::exchange(authorizationWaiters_, {});
  for (auto& waiter : waiters) waiter();
}

void DeviceLocationService::afterAuthorization(std::shared_ptr<Request> request) {
  std::weak_ptr<bool> alive = alive_;
  currentLocation([this, alive, request](std::optional<Fix> fix) {
    if (alive.expired()) return;
    if (!fix) {
      finish(request, Fail(Failure::Kind::failed, kNoFixMessage));
      return;
    }
    describeAndSeal(request, *fix);
  });
}

void DeviceLocationService::describeAndSeal(std::shared_ptr<Request> request, Fix fix) {
  std::weak_ptr<bool> alive = alive_;
  geocoder_.describe(fix, "en_US", [this, alive, request, fix](PlaceDescription place) {
    if (alive.expired()) return;
    pubsub::v1::DeviceLocationPrecise precise;
    precise.set_latitude(fix.latitude);
    precise.set_longitude(fix.longitude);
    // A negative or unknown accuracy is sent as 0.
    precise.set_horizontal_accuracy_meters(std::isfinite(fix.horizontal_accuracy) &&
                                                   fix.horizontal_accuracy >= 0
                                               ? fix.horizontal_accuracy
                                               : 0);
    auto sealed =
        rules::hpke::SealDeviceLocation(precise, request->reply_public_key, request->request_id);
    if (!sealed) {
      finish(request, Fail(Failure::Kind::failed, kNotSealedMessage));
      return;
    }
    pubsub::v1::DeviceLocationResult result;
    result.set_locality(std::move(place.locality));
    result.set_time_zone(std::move(place.timeZone));
    SetTimestamp(*result.mutable_captured_at(), fix.timestamp);
    *result.mutable_precise() = std::move(*sealed);
    finish(request, std::move(result));
  });
}

void DeviceLocationService::finish(const std::shared_ptr<Request>& request, Result result) {
  std::weak_ptr<bool> alive = alive_;
  main_.Post([alive, done = std::move(request->done), result = std::move(result)]() mutable {
    if (!alive.expired() && done) done(std::move(result));
  });
}

void DeviceLocationService::currentLocation(std::function<void(std::optional<Fix>)> done) {
  std::weak_ptr<bool> alive = alive_;
  if (locationWaiter_) {
    main_.Post([alive, done = std::move(done)] {
      if (!alive.expired()) done(std::nullopt);
    });
    return;
  }
  const auto generation = ++locationGeneration_;
  locationWaiter_ = std::move(done);
  timeout_ = scheduler_.After(kLocationTimeout, [this, alive, generation] {
    if (alive.expired()) return;
    timeout_ = 0;
    finishLocationRequest(generation, std::nullopt);
  });
  source_.RequestLocation([this, alive, main = &main_, generation](std::optional<Fix> fix) {
    main->Post([this, alive, generation, fix] {
      if (!alive.expired()) finishLocationRequest(generation, fix);
    });
  });
}

void DeviceLocationService::finishLocationRequest(std::uint64_t generation,
                                                  std::optional<Fix> fix) {
  // A delivery for an earlier request (one that already timed out) is dropped.
  if (generation != locationGeneration_ || !locationWaiter_) return;
  if (timeout_ != 0) {
    scheduler_.Cancel(timeout_);
    timeout_ = 0;
  }
  auto waiter = std::exchange(locationWaiter_, nullptr);
  waiter(std::move(fix));
}

pubsub::v1::ClientActionResultIntent LocationAnswer(std::string request_id,
                                                    const DeviceLocationService::Result& result) {
  pubsub::v1::ClientActionResultIntent answer;
  answer.set_request_id(std::move(request_id));
  if (result) {
    answer.set_status(pubsub::v1::CLIENT_ACTION_RESULT_STATUS_SUCCESS);
    *answer.mutable_device_location() = *result;
    return answer;
  }
  answer.set_status(result.error().kind == DeviceLocationService::Failure::Kind::denied
                        ? pubsub::v1::CLIENT_ACTION_RESULT_STATUS_DENIED
                        : pubsub::v1::CLIENT_ACTION_RESULT_STATUS_ERROR);
  answer.set_error_message(result.error().message);
  return answer;
}

}  // namespace core

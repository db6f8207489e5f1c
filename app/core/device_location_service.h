#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/alert_presenter.h"
#include "platform/location/location_source.h"
#include "platform/scheduler/scheduler.h"
#include "pubsub/v1/pubsub_types.pb.h"

namespace core {

class MainQueue;
class ReverseGeocoder;

// Answers an agent's request for this machine's location: asks the user the first time, takes
// one fix, and returns the city and time zone in clear with the exact position sealed to the
// agent's one-time key. Main thread; created by the work-agent service on first use.
class DeviceLocationService {
 public:
  struct Failure {
    enum class Kind { denied, failed };
    Kind kind = Kind::failed;
    std::string message;

    bool operator==(const Failure&) const = default;
  };
  using Result = std::expected<pubsub::v1::DeviceLocationResult, Failure>;

  static constexpr std::string_view kNoKeyMessage =
      "The request has no key to seal the location to";
  static constexpr std::string_view kDeclinedMessage =
      "The user chose not to share this Mac's location";
  static constexpr std::string_view kServicesOffMessage =
      "Location Services is off for Direri on this Mac (System Settings, Privacy & Security, "
      "Location Services)";
  static constexpr std::string_view kNoFixMessage = "This Mac could not work out where it is";
  static constexpr std::string_view kNotSealedMessage =
      "The location could not be sealed for the agent";

  // How long a location request may take once authorization is settled.
  static constexpr std::chrono::seconds kLocationTimeout{20};

  DeviceLocationService(MainQueue& main, platform::scheduler::Scheduler& scheduler,
                        platform::location::LocationSource& source, AlertPresenter& alerts,
                        ReverseGeocoder& geocoder);
  ~DeviceLocationService();

  DeviceLocationService(const DeviceLocationService&) = delete;
  DeviceLocationService& operator=(const DeviceLocationService&) = delete;

  // `reply_public_key` is the agent's raw 32-byte X25519 key. `done` runs once on the main
  // thread, never inside this call.
  void locate(std::string reason, std::string asker, std::string request_id,
              std::string reply_public_key, std::function<void(Result)> done);
  // One fix, or nothing: when another request is outstanding, when the source fails, or when
  // none arrives within kLocationTimeout.
  void currentLocation(std::function<void(std::optional<platform::location::Fix>)> done);

  // The HPKE info of the sealed answer.
  static std::string_view clientActionResultInfo();
  // The consent alert for a request.
  static Alert consentAlert(std::string_view asker, std::string_view reason);

 private:
  struct Request;
  void askForConsent(std::shared_ptr<Request> request);
  void afterAuthorization(std::shared_ptr<Request> request);
  void describeAndSeal(std::shared_ptr<Request> request, platform::location::Fix fix);
  void finish(const std::shared_ptr<Request>& request, Result result);
  void authorizationDecided();
  void finishLocationRequest(std::uint64_t generation, std::optional<platform::location::Fix> fix);

  MainQueue& main_;
  platform::scheduler::Scheduler& scheduler_;
  platform::location::LocationSource& source_;
  AlertPresenter& alerts_;
  ReverseGeocoder& geocoder_;
  std::shared_ptr<bool> alive_;

  std::vector<std::function<void()>> authorizationWaiters_;
  std::function<void(std::optional<platform::location::Fix>)> locationWaiter_;
  std::uint64_t locationGeneration_ = 0;
  platform::scheduler::Scheduler::TimerId timeout_ = 0;
};

// The answer to a get-device-location client action: success with the result, denied or error
// with the failure's message.
pubsub::v1::ClientActionResultIntent LocationAnswer(std::string request_id,
                                                    const DeviceLocationService::Result& result);

}  // namespace core

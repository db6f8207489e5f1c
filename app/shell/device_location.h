#pragma once

#include <memory>
#include <utility>

#include "app/core/device_location_service.h"
#include "app/core/reverse_geocoder.h"
#include "app/shell/qt_alert_presenter.h"
#include "platform/location/qt_location_source.h"

namespace core {
class MainQueue;
}
namespace platform::scheduler {
class Scheduler;
}

namespace shell {

// What the device location service runs on in the app: the machine's position through Qt
// Positioning, its consent question as a message box, and no reverse geocoding yet (the answer
// carries no city or time zone). The location source starts a thread of its own: make the parts
// on the first request, not at launch. Main thread.
struct DeviceLocationParts {
  explicit DeviceLocationParts(platform::location::QtLocationSource::Options source_options = {})
      : source(std::move(source_options)) {}

  platform::location::QtLocationSource source;
  QtAlertPresenter alerts;
  core::NoReverseGeocoder geocoder;
};

// The service for core::WorkVirirService::makeDeviceLocationService. `main`, `scheduler` and
// `parts` must outlive it.
std::unique_ptr<core::DeviceLocationService> MakeDeviceLocationService(
    core::MainQueue& main, platform::scheduler::Scheduler& scheduler, DeviceLocationParts& parts);

}  // namespace shell

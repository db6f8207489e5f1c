#include "app/shell/device_location.h"

namespace shell {

std::unique_ptr<core::DeviceLocationService> MakeDeviceLocationService(
    core::MainQueue& main, platform::scheduler::Scheduler& scheduler, DeviceLocationParts& parts) {
  return std::make_unique<core::DeviceLocationService>(main, scheduler, parts.source, parts.alerts,
                                                       parts.geocoder);
}

}  // namespace shell

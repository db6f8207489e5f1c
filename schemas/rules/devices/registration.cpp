#include "schemas/rules/devices/registration.h"

#include <fmt/format.h>
#include <google/protobuf/util/message_differencer.h>

namespace rules::devices {

std::string OsVersionText(int major, int minor, int patch) {
  return fmt::format("{}.{}.{}", major, minor, patch);
}

::devices::v1::RegisterDeviceRequest MacRegistrationRequest(const MacRegistration& mac) {
  ::devices::v1::RegisterDeviceRequest request;
  request.set_installation_id(mac.installation_id);
  request.set_platform(::devices::v1::DEVICE_PLATFORM_MACOS);
  request.set_name(mac.name);
  request.set_app_version(mac.app_version);
  request.set_os_version(OsVersionText(mac.os_major, mac.os_minor, mac.os_patch));
  *request.mutable_workstation_accent() = mac.accent;
  return request;
}

RegistrationPlan PlanRegistration(const ::devices::v1::RegisterDeviceRequest* last_registered,
                                  const ::devices::v1::RegisterDeviceRequest& request) {
  RegistrationPlan plan;
  if (last_registered == nullptr) {
    plan.register_device = true;
    return plan;
  }
  if (!last_registered->installation_id().empty() &&
      last_registered->installation_id() != request.installation_id()) {
    plan.unregister_first = last_registered->installation_id();
  }
  plan.register_device =
      !google::protobuf::util::MessageDifferencer::Equals(*last_registered, request);
  return plan;
}

}  // namespace rules::devices

#pragma once

// Registering the Mac the app runs on as a device of the account.

#include <optional>
#include <string>
#include <string_view>

#include "devices/v1/devices_api.pb.h"

namespace rules::devices {

// What the app knows about itself when it registers.
struct MacRegistration {
  std::string installation_id;  // its channel-user id
  std::string name;             // the name under which it is present on the live channel
  std::string app_version;      // the bundle's short version string
  int os_major = 0;
  int os_minor = 0;
  int os_patch = 0;
  ::devices::v1::WorkstationAccent accent;  // the current app theme's accent, light and dark
};

// "major.minor.patch", as the devices record keeps an operating-system version.
std::string OsVersionText(int major, int minor, int patch);

// The registration of this Mac: platform macOS and the fields above; the phone apps' push
// fields and notification permission stay unset.
::devices::v1::RegisterDeviceRequest MacRegistrationRequest(const MacRegistration& mac);

// What to send to a server given the registration last sent to that same server (null when
// none was).
struct RegistrationPlan {
  // The installation to unregister first: the one last registered there, when it differs from
  // the one being registered now.
  std::optional<std::string> unregister_first;
  // Whether to send the registration: only when it differs from the last one.
  bool register_device = false;
};
RegistrationPlan PlanRegistration(const ::devices::v1::RegisterDeviceRequest* last_registered,
                                  const ::devices::v1::RegisterDeviceRequest& request);

}  // namespace rules::devices

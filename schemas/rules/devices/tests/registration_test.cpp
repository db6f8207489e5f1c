#include "schemas/rules/devices/registration.h"

#include <gtest/gtest.h>

namespace rules::devices {
namespace {

MacRegistration Mac() {
  MacRegistration mac;
  mac.installation_id = "inst-1";
  mac.name = "Studio";
  mac.app_version = "1.4.2";
  mac.os_major = 26;
  mac.os_minor = 1;
  mac.os_patch = 0;
  mac.accent.mutable_light()->set_red(0.5);
  return mac;
}

TEST(Registration, RegistersAsAMacWithoutPushFields) {
  const auto request = MacRegistrationRequest(Mac());
  EXPECT_EQ(request.installation_id(), "inst-1");
  EXPECT_EQ(request.platform(), ::devices::v1::DEVICE_PLATFORM_MACOS);
  EXPECT_EQ(request.name(), "Studio");
  EXPECT_EQ(request.app_version(), "1.4.2");
  EXPECT_EQ(request.os_version(), "26.1.0");
  EXPECT_EQ(request.workstation_accent().light().red(), 0.5);
  EXPECT_EQ(request.notification_authorization(),
            ::devices::v1::NOTIFICATION_AUTHORIZATION_UNSPECIFIED);
  EXPECT_FALSE(request.has_apns());
  EXPECT_FALSE(request.has_fcm());
}

TEST(Registration, SendsOnlyWhatChangedAndUnregistersAReplacedId) {
  const auto request = MacRegistrationRequest(Mac());

  const RegistrationPlan first = PlanRegistration(nullptr, request);
  EXPECT_TRUE(first.register_device);
  EXPECT_FALSE(first.unregister_first);

  const RegistrationPlan same = PlanRegistration(&request, request);
  EXPECT_FALSE(same.register_device);
  EXPECT_FALSE(same.unregister_first);

  auto renamed = request;
  renamed.set_name("Studio 2");
  const RegistrationPlan changed = PlanRegistration(&request, renamed);
  EXPECT_TRUE(changed.register_device);
  EXPECT_FALSE(changed.unregister_first);

  auto new_id = request;
  new_id.set_installation_id("inst-2");
  const RegistrationPlan replaced = PlanRegistration(&request, new_id);
  EXPECT_TRUE(replaced.register_device);
  EXPECT_EQ(replaced.unregister_first, "inst-1");
}

}  // namespace
}  // namespace rules::devices

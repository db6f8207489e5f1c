#include "schemas/rules/devices/device_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rules::devices {
namespace {

using namespace std::chrono_literals;
using ::devices::v1::Device;

std::vector<std::string> Ids(const std::vector<const Device*>& devices) {
  std::vector<std::string> ids;
  for (const Device* d : devices) ids.push_back(d->installation_id());
  return ids;
}

Device* Add(DeviceList& list, const char* id, ::devices::v1::DevicePlatform platform) {
  Device* device = list.Add();
  device->set_installation_id(id);
  device->set_platform(platform);
  return device;
}

TEST(DeviceLists, WorkstationsAreTheMacsWhateverTheirColour) {
  DeviceList devices;
  Add(devices, "mac-1", ::devices::v1::DEVICE_PLATFORM_MACOS);
  Add(devices, "phone", ::devices::v1::DEVICE_PLATFORM_IOS)
      ->set_workstation_color(::devices::v1::WORKSTATION_COLOR_TEAL);
  Add(devices, "android", ::devices::v1::DEVICE_PLATFORM_ANDROID);
  Add(devices, "unknown", ::devices::v1::DEVICE_PLATFORM_UNSPECIFIED);
  Add(devices, "mac-2", ::devices::v1::DEVICE_PLATFORM_MACOS);
  Add(devices, "future", static_cast<::devices::v1::DevicePlatform>(7));
  EXPECT_EQ(Ids(Workstations(devices)), (std::vector<std::string>{"mac-1", "mac-2"}));
}

TEST(DeviceLists, OffersOtherDevicesUpdatedWithinThirtyDays) {
  const auto now = std::chrono::system_clock::time_point(1'700'000'000s + 250ms);
  const std::int64_t now_s = 1'700'000'000;
  DeviceList devices;
  auto updated = [&](const char* id, std::int64_t seconds, std::int32_t nanos) {
    Device* d = Add(devices, id, ::devices::v1::DEVICE_PLATFORM_IOS);
    d->mutable_updated_at()->set_seconds(seconds);
    d->mutable_updated_at()->set_nanos(nanos);
  };
  updated("self", now_s, 0);
  updated("fresh", now_s - 3600, 0);
  updated("exactly-30-days", now_s - 2'592'000, 250'000'000);
  updated("just-over", now_s - 2'592'000, 249'999'999);
  updated("old", now_s - 40 * 86'400, 0);
  updated("ancient", INT64_MIN, 0);
  updated("future", INT64_MAX, 0);
  Add(devices, "never-updated", ::devices::v1::DEVICE_PLATFORM_MACOS);
  EXPECT_EQ(Ids(KeyTransferTargets(devices, "self", now)),
            (std::vector<std::string>{"fresh", "exactly-30-days", "future"}));
}

TEST(DeviceLists, NamesAnAppByItsTrimmedDeviceNameOrItsLiveName) {
  DeviceList devices;
  Add(devices, "a", ::devices::v1::DEVICE_PLATFORM_MACOS)->set_name("  Studio Mac \n");
  Add(devices, "b", ::devices::v1::DEVICE_PLATFORM_IOS)->set_name("   ");
  Add(devices, "c", ::devices::v1::DEVICE_PLATFORM_IOS);
  EXPECT_EQ(DeviceDisplayName(FindDevice(devices, "a"), "live-a"), "Studio Mac");
  EXPECT_EQ(DeviceDisplayName(FindDevice(devices, "b"), "live-b"), "live-b");
  EXPECT_EQ(DeviceDisplayName(FindDevice(devices, "c"), "live-c"), "live-c");
  EXPECT_EQ(FindDevice(devices, "d"), nullptr);
  EXPECT_EQ(DeviceDisplayName(nullptr, "live-d"), "live-d");
}

}  // namespace
}  // namespace rules::devices

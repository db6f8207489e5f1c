#include "schemas/rules/devices/device_lists.h"

#include "base/text.h"

namespace rules::devices {

using ::devices::v1::Device;

std::vector<const Device*> Workstations(const DeviceList& devices) {
  std::vector<const Device*> macs;
  for (const Device& device : devices) {
    if (device.platform() == ::devices::v1::DEVICE_PLATFORM_MACOS) macs.push_back(&device);
  }
  return macs;
}

namespace {

// Whether `time` is at or after `now` minus `window`, compared without converting the
// timestamp (whose seconds may be any 64-bit value) to a clock time.
bool IsWithin(const google::protobuf::Timestamp& time, std::chrono::system_clock::time_point now,
              std::chrono::seconds window) {
  using namespace std::chrono;
  const auto cutoff = now - window;
  const auto cutoff_seconds = floor<seconds>(cutoff);
  const std::int64_t cutoff_nanos = duration_cast<nanoseconds>(cutoff - cutoff_seconds).count();
  const std::int64_t s = cutoff_seconds.time_since_epoch().count();
  if (time.seconds() != s) return time.seconds() > s;
  return time.nanos() >= cutoff_nanos;
}

}  // namespace

std::vector<const Device*> KeyTransferTargets(const DeviceList& devices,
                                              std::string_view own_installation_id,
                                              std::chrono::system_clock::time_point now) {
  std::vector<const Device*> targets;
  for (const Device& device : devices) {
    if (device.installation_id() == own_installation_id) continue;
    if (!device.has_updated_at()) continue;
    if (IsWithin(device.updated_at(), now, kKeyTransferTargetWindow)) targets.push_back(&device);
  }
  return targets;
}

const Device* FindDevice(const DeviceList& devices, std::string_view installation_id) {
  for (const Device& device : devices) {
    if (device.installation_id() == installation_id) return &device;
  }
  return nullptr;
}

std::string DeviceDisplayName(const Device* device, std::string_view live_channel_name) {
  if (device != nullptr) {
    const std::string_view name = base::TrimAsciiSpace(device->name());
    if (!name.empty()) return std::string(name);
  }
  return std::string(live_channel_name);
}

}  // namespace rules::devices

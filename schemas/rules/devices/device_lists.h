#pragma once

// Reading the account's device list: its workstations, the devices offered as targets for the
// content keys, and the names under which apps that answered a roll call are shown.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/repeated_ptr_field.h>
#include "devices/v1/devices_types.pb.h"

namespace rules::devices {

using DeviceList = google::protobuf::RepeatedPtrField<::devices::v1::Device>;

// Only devices updated within this window are offered as targets for the content keys.
inline constexpr std::chrono::seconds kKeyTransferTargetWindow{2'592'000};  // 30 days

// The account's workstations: its devices of platform macOS, in list order, whatever their
// colour.
std::vector<const ::devices::v1::Device*> Workstations(const DeviceList& devices);

// The devices to which this Mac offers to move the content keys: every device other than its
// own installation whose `updated_at` lies within the last 30 days of `now` (a device with no
// `updated_at` is not offered).
std::vector<const ::devices::v1::Device*> KeyTransferTargets(
    const DeviceList& devices, std::string_view own_installation_id,
    std::chrono::system_clock::time_point now);

// The device whose installation id equals an app's channel-user id, or null.
const ::devices::v1::Device* FindDevice(const DeviceList& devices,
                                        std::string_view installation_id);

// The name under which an app that answered on the live channel is shown: its device's name
// without surrounding white space, or the name it answered with when that leaves nothing (or
// when no device matched: `device` null).
std::string DeviceDisplayName(const ::devices::v1::Device* device,
                              std::string_view live_channel_name);

}  // namespace rules::devices

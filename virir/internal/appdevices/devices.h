#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devices/v1/devices_types.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"

// The apps of the signed-in user that answered a roll call, as a command shows and picks them,
// and the reference of a running session built from the answers.
namespace appdevices {

// One app that answered the roll call.
struct Device {
  std::string ID;  // its channel-user id, which is the app's installation id
  std::string Name;
  pubsub::v1::DeviceType Type = pubsub::v1::DEVICE_TYPE_UNSPECIFIED;  // MOBILE or WORKSTATION
  pubsub::v1::ChannelUserStatus Status = pubsub::v1::CHANNEL_USER_STATUS_UNSPECIFIED;
  devices::v1::DevicePlatform Platform = devices::v1::DEVICE_PLATFORM_UNSPECIFIED;
  std::string AppVersion;

  // "<name> (id <id>[, Mac app | iOS app | Android app][, version <v>][, in the background])".
  std::string String() const;

  friend bool operator==(const Device&, const Device&) = default;
};

// The apps among `users` (mobile devices and workstations; agents and unspecified members are
// left out), each completed from its registered device (the first whose installation id is the
// app's id): platform, app version and, when not blank, the registered name. Sorted by the
// bytes of the name followed directly by the id.
std::vector<Device> Devices(const std::vector<pubsub::v1::WorkflowChannelUser>& users,
                            const std::vector<devices::v1::Device>& registered);

// The devices `query` (trimmed) names, in list order: the first whose id equals it, else those
// whose name equals it under Unicode simple case folding, else those whose lower-cased name
// contains the lower-cased query, else none. The flag is true when exactly one device matched.
std::pair<std::vector<Device>, bool> Pick(const std::vector<Device>& devices,
                                          std::string_view query);

// The reference of the session `history_id` from the agents' roll-call answers for it, a later
// answer overwriting an earlier: a coding thread (kind DIRECT_CODING) with the id of its last
// coding-thread item, any other kind a workflow session with its summary's workflow id. Without
// such an answer only the history id is set.
pubsub::v1::SessionRef SessionRef(const std::vector<pubsub::v1::AttendanceResponseIntent>& answers,
                                  std::string_view history_id);

}  // namespace appdevices

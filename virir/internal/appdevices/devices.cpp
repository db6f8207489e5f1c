#include "virir/internal/appdevices/devices.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "base/text.h"
#include "base/utf8.h"
#include "schemas/rules/devices/device_lists.h"

namespace appdevices {

namespace {

namespace pv = pubsub::v1;

// The code points of `text` (a byte that starts no well-formed sequence reads as U+FFFD).
std::u32string CodePoints(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const base::CodePoint point = base::DecodeCodePoint(text, pos);
    out.push_back(point.value);
    pos += point.width;
  }
  return out;
}

// True when `a` and `b` are equal under Unicode simple case folding.
bool EqualFold(std::string_view a, std::string_view b) {
  const std::u32string left = CodePoints(a);
  const std::u32string right = CodePoints(b);
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (u_foldCase(static_cast<UChar32>(left[i]), U_FOLD_CASE_DEFAULT) !=
        u_foldCase(static_cast<UChar32>(right[i]), U_FOLD_CASE_DEFAULT)) {
      return false;
    }
  }
  return true;
}

// `text` with every code point mapped to its lower case.
std::string Lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : CodePoints(text)) {
    std::uint8_t bytes[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, u_tolower(static_cast<UChar32>(c)));
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  }
  return out;
}

const devices::v1::Device* Registered(const std::vector<devices::v1::Device>& registered,
                                      std::string_view installation_id) {
  for (const devices::v1::Device& device : registered) {
    if (device.installation_id() == installation_id) return &device;
  }
  return nullptr;
}

}  // namespace

std::string Device::String() const {
  std::string details = "id " + ID;
  if (Type == pv::DEVICE_TYPE_WORKSTATION) {
    details += ", Mac app";
  } else if (Platform == devices::v1::DEVICE_PLATFORM_IOS) {
    details += ", iOS app";
  } else if (Platform == devices::v1::DEVICE_PLATFORM_ANDROID) {
    details += ", Android app";
  }
  if (!AppVersion.empty()) details += ", version " + AppVersion;
  if (Status == pv::CHANNEL_USER_STATUS_AWAY) details += ", in the background";
  return Name + " (" + details + ")";
}

std::vector<Device> Devices(const std::vector<pv::WorkflowChannelUser>& users,
                            const std::vector<devices::v1::Device>& registered) {
  std::vector<Device> list;
  for (const pv::WorkflowChannelUser& user : users) {
    if (user.device_type() != pv::DEVICE_TYPE_MOBILE &&
        user.device_type() != pv::DEVICE_TYPE_WORKSTATION) {
      continue;
    }
    Device device;
    device.ID = user.id();
    device.Type = user.device_type();
    device.Status = user.status();
    const devices::v1::Device* known = Registered(registered, user.id());
    device.Name = rules::devices::DeviceDisplayName(known, user.name());
    if (known != nullptr) {
      device.Platform = known->platform();
      device.AppVersion = known->app_version();
    }
    list.push_back(std::move(device));
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const Device& a, const Device& b) { return a.Name + a.ID < b.Name + b.ID; });
  return list;
}

std::pair<std::vector<Device>, bool> Pick(const std::vector<Device>& devices,
                                          std::string_view query) {
  query = base::TrimSpace(query);
  for (const Device& device : devices) {
    if (device.ID == query) return {{device}, true};
  }
  std::vector<Device> named;
  for (const Device& device : devices) {
    if (EqualFold(device.Name, query)) named.push_back(device);
  }
  if (!named.empty()) {
    const bool one = named.size() == 1;
    return {std::move(named), one};
  }
  const std::string lower_query = Lower(query);
  std::vector<Device> containing;
  for (const Device& device : devices) {
    if (Lower(device.Name).find(lower_query) != std::string::npos) containing.push_back(device);
  }
  const bool one = containing.size() == 1;
  return {std::move(containing), one};
}

pv::SessionRef SessionRef(const std::vector<pv::AttendanceResponseIntent>& answers,
                          std::string_view history_id) {
  pv::SessionRef ref;
  ref.set_history_id(std::string(history_id));
  for (const pv::AttendanceResponseIntent& answer : answers) {
    if (answer.history_id() != history_id || answer.user().device_type() != pv::DEVICE_TYPE_VIRIR) {
      continue;
    }
    if (answer.session_kind() != pv::VIRIR_SESSION_KIND_DIRECT_CODING) {
      ref.set_kind(pv::VIRIR_SESSION_KIND_WORKFLOW);
      ref.set_workflow_id(answer.workflow_session_summary().workflow_id());
      continue;
    }
    ref.set_kind(pv::VIRIR_SESSION_KIND_DIRECT_CODING);
    for (const pv::SessionHistoryItem& item : answer.session_history_items()) {
      if (item.has_coding_thread()) ref.set_thread_id(item.id());
    }
  }
  return ref;
}

}  // namespace appdevices

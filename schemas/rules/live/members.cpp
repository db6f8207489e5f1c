#include "schemas/rules/live/members.h"

#include <algorithm>

#include "base/text.h"
#include "schemas/rules/coding/engine.h"

namespace rules::live {

using pubsub::v1::CHANNEL_CAPABILITY_LEAN_CODING_SUMMARY;
using pubsub::v1::CHANNEL_CAPABILITY_SESSION_SUBJECT;
using pubsub::v1::CHANNEL_CAPABILITY_WORKFLOW_SESSION_SUMMARY;
using pubsub::v1::CHANNEL_USER_STATUS_AWAY;
using pubsub::v1::CHANNEL_USER_STATUS_OFFLINE;
using pubsub::v1::CHANNEL_USER_STATUS_ONLINE;
using pubsub::v1::DEVICE_TYPE_MOBILE;
using pubsub::v1::DEVICE_TYPE_UNSPECIFIED;
using pubsub::v1::DEVICE_TYPE_VIRIR;
using pubsub::v1::DEVICE_TYPE_WORKSTATION;

namespace {

WorkflowChannelUser Record(std::string_view id, std::string_view name, DeviceType type,
                           const Timestamp& built_at) {
  WorkflowChannelUser user;
  user.set_id(std::string(id));
  user.set_name(std::string(name));
  user.set_device_type(type);
  user.set_status(CHANNEL_USER_STATUS_ONLINE);
  *user.mutable_last_seen() = built_at;
  return user;
}

std::string_view FirstNotBlank(std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (!base::IsBlank(name)) return name;
  }
  return "";
}

}  // namespace

WorkflowChannelUser DireriChannelUser(const DireriIdentity& identity, const Timestamp& built_at) {
  const std::string_view id =
      identity.workstation_id.empty() ? identity.fresh_id : identity.workstation_id;
  WorkflowChannelUser user =
      Record(id, FirstNotBlank({identity.device_name, identity.computer_name, "Mac"}),
             DEVICE_TYPE_WORKSTATION, built_at);
  user.add_capabilities(CHANNEL_CAPABILITY_WORKFLOW_SESSION_SUMMARY);
  user.add_capabilities(CHANNEL_CAPABILITY_SESSION_SUBJECT);
  user.add_capabilities(CHANNEL_CAPABILITY_LEAN_CODING_SUMMARY);
  return user;
}

WorkflowChannelUser WorkflowAgentChannelUser(std::string_view ulid, std::string_view workflow_title,
                                             const Timestamp& built_at) {
  return Record(ulid, workflow_title, DEVICE_TYPE_VIRIR, built_at);
}

WorkflowChannelUser CodingThreadChannelUser(std::string_view ulid, common::v1::CodingEngine engine,
                                            std::string_view history_id,
                                            const Timestamp& built_at) {
  WorkflowChannelUser user =
      Record(ulid, coding::EngineDisplayName(engine), DEVICE_TYPE_VIRIR, built_at);
  user.set_history_id(std::string(history_id));
  return user;
}

WorkflowChannelUser LiveCommandChannelUser(std::string_view ulid, const Timestamp& built_at) {
  return Record(ulid, "direri CLI", DEVICE_TYPE_UNSPECIFIED, built_at);
}

WorkflowChannelUser AppDevicesChannelUser(std::string_view uuid, std::string_view name,
                                          const Timestamp& built_at) {
  return Record(uuid, name, DEVICE_TYPE_UNSPECIFIED, built_at);
}

WorkflowChannelUser ShortSender(const WorkflowChannelUser& user) {
  WorkflowChannelUser from;
  from.set_id(user.id());
  from.set_name(user.name());
  from.set_device_type(user.device_type());
  return from;
}

pubsub::v1::JoinChannelEvent JoinEvent(const WorkflowChannelUser& user) {
  pubsub::v1::JoinChannelEvent event;
  event.set_user_id(user.id());
  *event.mutable_user() = user;
  event.mutable_user()->set_status(CHANNEL_USER_STATUS_ONLINE);
  return event;
}

pubsub::v1::LeaveChannelEvent LeaveEvent(const WorkflowChannelUser& user) {
  pubsub::v1::LeaveChannelEvent event;
  event.set_user_id(user.id());
  *event.mutable_user() = user;
  event.mutable_user()->set_status(CHANNEL_USER_STATUS_OFFLINE);
  return event;
}

KnownMember MemberFromChannelUser(const WorkflowChannelUser& user, const Timestamp& received_at) {
  KnownMember member;
  member.id = user.id();
  member.name = user.name();
  member.device_type = user.device_type();
  member.status = user.status();
  member.last_seen = user.has_last_seen() ? user.last_seen() : received_at;
  member.viewing_history_id = user.viewing_session().history_id();
  for (int capability : user.capabilities()) {
    switch (capability) {
      case CHANNEL_CAPABILITY_WORKFLOW_SESSION_SUMMARY:
        member.follows_summaries = true;
        break;
      case CHANNEL_CAPABILITY_SESSION_SUBJECT:
        member.uses_session_subject = true;
        break;
      case CHANNEL_CAPABILITY_LEAN_CODING_SUMMARY:
        member.takes_lean_coding_summaries = true;
        break;
      default:
        break;
    }
  }
  return member;
}

bool IsApp(DeviceType device_type) {
  return device_type == DEVICE_TYPE_MOBILE || device_type == DEVICE_TYPE_WORKSTATION;
}

bool IsPresentApp(const KnownMember& member) {
  return IsApp(member.device_type) && member.status != CHANNEL_USER_STATUS_AWAY &&
         member.status != CHANNEL_USER_STATUS_OFFLINE;
}

bool IsViewingApp(const KnownMember& member, std::string_view history_id) {
  return IsApp(member.device_type) && member.status == CHANNEL_USER_STATUS_ONLINE &&
         !history_id.empty() && member.viewing_history_id == history_id;
}

bool MemberList::Learn(const WorkflowChannelUser& user, const Timestamp& received_at,
                       std::string_view own_id) {
  if (user.id().empty() || user.id() == own_id) return false;
  KnownMember member = MemberFromChannelUser(user, received_at);
  auto it = std::find_if(members_.begin(), members_.end(),
                         [&](const KnownMember& known) { return known.id == member.id; });
  if (it != members_.end()) {
    *it = std::move(member);
    return false;
  }
  members_.push_back(std::move(member));
  return true;
}

void MemberList::Forget(std::string_view id) {
  std::erase_if(members_, [&](const KnownMember& known) { return known.id == id; });
}

const KnownMember* MemberList::Find(std::string_view id) const {
  auto it = std::find_if(members_.begin(), members_.end(),
                         [&](const KnownMember& known) { return known.id == id; });
  return it == members_.end() ? nullptr : &*it;
}

}  // namespace rules::live

#pragma once

#include <google/protobuf/timestamp.pb.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/v1/coding_types.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"

// Members of the live channel: the record each kind of member builds for itself, what an agent
// keeps of the members it learns of, and when an app counts as present or viewing a session.
namespace rules::live {

using google::protobuf::Timestamp;
using pubsub::v1::ChannelUserStatus;
using pubsub::v1::DeviceType;
using pubsub::v1::WorkflowChannelUser;

// What Direri knows of itself when it builds its record.
struct DireriIdentity {
  std::string workstation_id;  // This Mac's workstation id for the signed-in user; may be empty.
  std::string fresh_id;        // A fresh ULID, used when the Mac has no workstation id yet.
  std::string device_name;     // The device name of the workstation settings; may be empty.
  std::string computer_name;   // The computer's name; may be empty.
};

// Direri's record: its workstation id (else the fresh id), the device name, else the computer's
// name, else "Mac", a workstation that declares every capability.
WorkflowChannelUser DireriChannelUser(const DireriIdentity& identity, const Timestamp& built_at);

// A workflow agent's record, named after the workflow's title. Its history id travels only in
// the members of its starting-workflow intent, so the record leaves it empty.
WorkflowChannelUser WorkflowAgentChannelUser(std::string_view ulid, std::string_view workflow_title,
                                             const Timestamp& built_at);

// A coding thread's record, named after its engine, with its history id.
WorkflowChannelUser CodingThreadChannelUser(std::string_view ulid, common::v1::CodingEngine engine,
                                            std::string_view history_id, const Timestamp& built_at);

// The `direri live` commands: "direri CLI".
WorkflowChannelUser LiveCommandChannelUser(std::string_view ulid, const Timestamp& built_at);

// The app-devices client, with a random UUID and the name its command gives.
WorkflowChannelUser AppDevicesChannelUser(std::string_view uuid, std::string_view name,
                                          const Timestamp& built_at);

// The short `from` a workflow agent puts on most of its messages: id, name and device type.
WorkflowChannelUser ShortSender(const WorkflowChannelUser& user);

// The join and leave announcements of a member, with status ONLINE and OFFLINE.
pubsub::v1::JoinChannelEvent JoinEvent(const WorkflowChannelUser& user);
pubsub::v1::LeaveChannelEvent LeaveEvent(const WorkflowChannelUser& user);

// What an agent keeps of a member it has learnt of. It does not keep the member's own history
// id, only the session the member views.
struct KnownMember {
  std::string id;
  std::string name;
  DeviceType device_type = pubsub::v1::DEVICE_TYPE_UNSPECIFIED;
  ChannelUserStatus status = pubsub::v1::CHANNEL_USER_STATUS_UNSPECIFIED;
  Timestamp last_seen;
  std::string viewing_history_id;
  bool follows_summaries = false;            // CHANNEL_CAPABILITY_WORKFLOW_SESSION_SUMMARY
  bool uses_session_subject = false;         // CHANNEL_CAPABILITY_SESSION_SUBJECT
  bool takes_lean_coding_summaries = false;  // CHANNEL_CAPABILITY_LEAN_CODING_SUMMARY
};

// The record kept for `user`, received at `received_at` (its `last_seen` when that is unset).
KnownMember MemberFromChannelUser(const WorkflowChannelUser& user, const Timestamp& received_at);

// Mobile devices and Direri are apps: devices on which a user may be watching.
bool IsApp(DeviceType device_type);

// An app counts as present while it is neither away nor offline.
bool IsPresentApp(const KnownMember& member);

// An app views a session while it is online and names that session's history id as the one it
// views. An empty history id is viewed by nobody.
bool IsViewingApp(const KnownMember& member, std::string_view history_id);

// The members an agent knows, by channel-user id.
class MemberList {
 public:
  // Adds or refreshes the member `user` describes. Ignores records without an id and the
  // agent's own record (`own_id`). Returns true when the member was new.
  bool Learn(const WorkflowChannelUser& user, const Timestamp& received_at,
             std::string_view own_id);
  // Removes a member on its leave event.
  void Forget(std::string_view id);
  // Empties the list before a roll call refreshes it.
  void Clear() { members_.clear(); }

  const KnownMember* Find(std::string_view id) const;
  std::span<const KnownMember> members() const { return members_; }

 private:
  std::vector<KnownMember> members_;
};

}  // namespace rules::live

#pragma once

#include <google/protobuf/timestamp.pb.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/v1/coding_types.pb.h"
#include "pubsub/v1/coding_thread_types.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "routines/v1/routines_types.pb.h"
#include "schemas/rules/live/members.h"

// Session notifications: their titles and bodies, the texts a push of a sealed session carries
// instead, which kind each event raises, and who counts as looking.
namespace rules::live {

using pubsub::v1::SessionNotification;
using pubsub::v1::SessionNotificationKind;

// The title rule: the last four characters of `history_id` (all of it when shorter, nothing
// when empty) are added as the last part; every part is trimmed; empty parts are dropped; the
// rest are joined with " | ".
std::string NotificationTitle(std::span<const std::string_view> parts, std::string_view history_id);

// A workflow agent's title: the workflow's title and the history id.
std::string WorkflowNotificationTitle(std::string_view workflow_title, std::string_view history_id);

// A coding thread's title: with a session name, the engine's display name and the name, without
// history id; otherwise the engine's display name and the repository key (or, when it is empty,
// the last element of the repository path) with the history id.
std::string CodingNotificationTitle(common::v1::CodingEngine engine, std::string_view session_name,
                                    std::string_view repo_key, std::string_view repo_path,
                                    std::string_view history_id);

// A coding thread's bodies hold at most 300 characters: a longer one becomes its first 299 and
// "…". Workflow agents do not cut bodies.
std::string CutCodingBody(std::string_view body);

// Approvals: "Allow <tool>?"; the body is the description and, when the tool call's short
// argument differs from it, a line break and the short argument, the whole trimmed.
std::string ApprovalSubtitle(std::string_view tool_name);
std::string ApprovalBody(std::string_view description, std::string_view short_argument);

// Questions: the first question's header trimmed, or "Question". The body is the first
// question, one "• " line per option and a line counting the further questions, cut to 285
// characters, then a line break and "Tap to answer."; without questions, the request's
// description, a line break and "Tap to answer.", trimmed.
std::string QuestionSubtitle(const pubsub::v1::CodingInteractionRequest& request);
std::string QuestionBody(const pubsub::v1::CodingInteractionRequest& request);

// A routine's step that waits for its input: the step's user-input title trimmed, or
// "The step %q needs your input" with the step's title.
std::string StepInputBody(std::string_view user_input_title, std::string_view step_title);

// "%s completed %s" with the agent's channel-user name and the workflow's title.
std::string SessionCompletedBody(std::string_view agent_name, std::string_view workflow_title);

// The text of the thread's last assistant message that is not blank, trimmed; empty when there
// is none. `assistant_texts` are in thread order.
std::string TurnCompletedBody(std::span<const std::string> assistant_texts);

// The kind a workflow wait for the user raises, or nothing. `routine_mode` is set when the
// session was started by a routine run. A step waiting for its input before it starts raises
// ROUTINE_BLOCKED in a routine run and nothing otherwise; an ask raises ROUTINE_BLOCKED in a
// routine run, else NEED_INPUT; a conversation raises CONVERSATION_TURN except under an
// orchestrating routine; any other wait raises NEED_INPUT.
std::optional<SessionNotificationKind> WorkflowWaitNotificationKind(
    pubsub::v1::NeedUserFeedbackType type, std::optional<routines::v1::RoutineMode> routine_mode);

// The kind a coding thread's status change raises, or nothing: to IDLE from RUNNING or
// WAITING_FOR_INPUT gives TURN_COMPLETED, or SESSION_ERROR when the status carries a message; to
// ERROR from any other status gives SESSION_ERROR.
std::optional<SessionNotificationKind> CodingStatusNotificationKind(
    pubsub::v1::CodingThreadStatus from, pubsub::v1::CodingThreadStatus to, bool has_message);

// A notification as the raising agent sends it: the given id (a fresh ULID), its texts without
// terminal escape sequences, the agent's channel-user id and the time it was raised.
SessionNotification PrepareNotification(SessionNotification notification, std::string_view id,
                                        std::string_view agent_channel_user_id,
                                        const google::protobuf::Timestamp& created_at);

// The body of a sealed session's push for `kind` ("Waiting for your approval", ...).
std::string_view SealedNotificationBody(SessionNotificationKind kind);

// The copy pushed for a sealed session (or one whose sealing cannot be found out): title
// "Encrypted session" with the history id by the title rule, no subtitle, the body for its kind;
// every other field unchanged.
SessionNotification SealedPushCopy(const SessionNotification& notification);

// The channel-user ids of the members in the foreground: every member that is not an agent and
// is online.
std::vector<std::string> ForegroundInstallationIds(std::span<const KnownMember> members);

// True when a member in the foreground views the session `history_id`; such a member suppresses
// the push. An empty history id is viewed by nobody.
bool SomeoneViewsSession(std::span<const KnownMember> members, std::string_view history_id);

// Direri keeps these kinds as awaiting the user's response until they are resolved.
bool AwaitsResponse(SessionNotificationKind kind);

// Direri shows these whatever the user's notification preferences: coding approvals and
// questions, and blocked routines.
bool ShownRegardlessOfPreferences(SessionNotificationKind kind);

// The texts of the failures around notifications, for standard error.
std::string NotificationIntentFailed(std::string_view error);   // publish of the intent
std::string NotificationPushFailed(std::string_view error);     // the push call
std::string SendNotificationError(std::string_view error);      // wraps the push call's error
std::string ResolvedIntentFailed(std::string_view error);       // publish of the resolved intent
std::string NotificationResolveFailed(std::string_view error);  // the resolve call
std::string ResolveNotificationsError(std::string_view error);  // wraps the resolve call's error

}  // namespace rules::live

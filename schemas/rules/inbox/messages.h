#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "inbox/v1/inbox_api.pb.h"
#include "inbox/v1/inbox_types.pb.h"

namespace rules::inbox {

// Rules and texts of inbox threads and the messages sent into them.

// Alert and notice threads are read-only; sending into an alert thread is refused.
bool IsReadOnly(::inbox::v1::InboxThreadKind kind);

// Checks a message before it is sent: a user who is no administrator attaches no scene and
// makes no offer or coding session request; every offer given is valid. A message that commits
// a coding report carries the report as its text.
base::Result<void> ValidateSend(const ::inbox::v1::SendInboxMessageRequest& request,
                                bool sender_is_admin);

// Shown for a thread that has expired (NOT_FOUND when it is read).
inline constexpr std::string_view kConversationExpired = "This conversation has expired.";

// The read-only notice thread of a Mac's missed and failed routine runs: "Routines on <name>".
std::string RoutinesNoticeTitle(std::string_view mac_name);

// The user name of the system author of AWS alarm alerts.
inline constexpr std::string_view kAwsAlertAuthor = "AWS Alert";

// The command line's error of a failed call: "<method> failed".
std::string CallFailed(std::string_view method);

// The most messages a user who is no administrator sends in a day.
inline constexpr int kDailyMessageLimit = 30;

}  // namespace rules::inbox

#pragma once

#include <chrono>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pubsub/v1/pubsub_types.pb.h"
#include "schemas/rules/live/members.h"

// Where a workflow session's live content (history updates, streaming output, detail pages)
// goes: the session subject, the account subject, or nowhere until someone looks.
namespace rules::live {

using Clock = std::chrono::system_clock;

// The members that view a workflow session through its detail requests. A request to open, load
// older items or keep open makes the member a viewer for 600 seconds from then; a close request
// ends it; so does the time running out.
class SessionViewers {
 public:
  static constexpr std::chrono::seconds kViewWindow{600};

  // Applies one detail request of `member_id` at `now`. Requests without a member id and
  // actions this build does not know change nothing.
  void Apply(std::string_view member_id, pubsub::v1::WorkflowSessionDetailAction action,
             Clock::time_point now);

  // The ids of the members that still view the session at `now`; drops the others.
  std::vector<std::string> Live(Clock::time_point now);

 private:
  std::map<std::string, Clock::time_point, std::less<>> until_;
};

enum class ContentRoute {
  kNowhere,         // Nobody needs it now; the agent catches up later.
  kAccountSubject,  // "user.<user id>.workflows"
  kSessionSubject,  // "user.<user id>.session.<history id>"
};

// The route of a session's live content, from the members the agent knows and the ids of the
// members that view the session (`SessionViewers::Live`):
// - the session subject while at least one member views, every viewer declares
//   CHANNEL_CAPABILITY_SESSION_SUBJECT, and no app without
//   CHANNEL_CAPABILITY_WORKFLOW_SESSION_SUMMARY is present;
// - otherwise the account subject while someone views or such an app is present;
// - otherwise nowhere.
// A viewer the agent does not know (for example while its list is refreshed by a roll call)
// counts as one without the session-subject capability, so the content still reaches it on the
// account subject.
ContentRoute ChooseContentRoute(std::span<const KnownMember> members,
                                std::span<const std::string> viewer_ids);

}  // namespace rules::live

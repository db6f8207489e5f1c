#include "schemas/rules/inbox/messages.h"

#include "base/text.h"
#include "schemas/rules/inbox/offers.h"

namespace rules::inbox {

bool IsReadOnly(::inbox::v1::InboxThreadKind kind) {
  return kind == ::inbox::v1::INBOX_THREAD_KIND_ALERT ||
         kind == ::inbox::v1::INBOX_THREAD_KIND_NOTICE;
}

base::Result<void> ValidateSend(const ::inbox::v1::SendInboxMessageRequest& request,
                                bool sender_is_admin) {
  if (!sender_is_admin) {
    if (!request.scene_key().empty()) return base::Fail("only administrators attach a scene");
    if (request.has_workflow_offer() || request.has_theme_offer() ||
        request.has_code_launch_offer()) {
      return base::Fail("only administrators make offers");
    }
    if (request.has_coding_session_request()) {
      return base::Fail("only administrators request coding sessions");
    }
  }
  if (!request.in_reply_to_coding_request_id().empty() && base::IsBlank(request.text())) {
    return base::Fail("a coding report needs its text");
  }
  if (request.has_workflow_offer()) {
    if (auto valid = ValidateWorkflowOfferInput(request.workflow_offer()); !valid) return valid;
  }
  if (request.has_theme_offer()) {
    if (auto valid = ValidateThemeOfferInput(request.theme_offer()); !valid) return valid;
  }
  return {};
}

std::string RoutinesNoticeTitle(std::string_view mac_name) {
  return "Routines on " + std::string(mac_name);
}

std::string CallFailed(std::string_view method) { return std::string(method) + " failed"; }

}  // namespace rules::inbox

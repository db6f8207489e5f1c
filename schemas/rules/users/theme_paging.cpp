#include "schemas/rules/users/theme_paging.h"

namespace rules::users {

std::string ThemeListPaging::FirstToken() {
  asked_.emplace();
  return {};
}

PagingStep ThemeListPaging::AfterPage(std::string_view next) {
  if (next.empty()) return PagingStep::kComplete;
  if (asked_.size() >= kMaxThemeListPages) return PagingStep::kTooManyPages;
  if (asked_.contains(next)) return PagingStep::kRepeatedToken;
  asked_.emplace(next);
  return PagingStep::kNextPage;
}

}  // namespace rules::users

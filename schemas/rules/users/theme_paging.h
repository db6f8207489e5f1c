#pragma once

// Token paging of the theme and theme-template lists: the first page is asked for with an empty
// token, each later one with the `next_page_token` of the page before.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace rules::users {

// The most pages one listing asks for (50 themes each, so 1,000 in all).
inline constexpr std::size_t kMaxThemeListPages = 20;

// What follows a page.
enum class PagingStep {
  kNextPage,       // ask for the next page with the page's token
  kComplete,       // the token was empty: the listing is complete
  kTooManyPages,   // 20 pages were asked for already: the listing ends incomplete
  kRepeatedToken,  // the token was asked with before: the listing ends incomplete
};

// Follows the tokens of one listing. A server that keeps handing out tokens, or hands out one
// it handed out before, cannot keep a listing going.
class ThemeListPaging {
 public:
  // The token of the first page: empty. Counts as asked for.
  std::string FirstToken();

  // Decides what follows a page whose `next_page_token` is `next`. On kNextPage, `next` counts
  // as asked for from then on.
  PagingStep AfterPage(std::string_view next);

  // How many pages have been asked for.
  std::size_t pages_asked() const { return asked_.size(); }

 private:
  std::set<std::string, std::less<>> asked_;
};

}  // namespace rules::users

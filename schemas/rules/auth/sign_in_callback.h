#pragma once

// The callback address with which a web sign-in returns to the app: its scheme, the host
// "apple-signin", and either a query item "code" (the one-time sign-in code) or a query item
// "error" (the value "cancelled" for a cancellation).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace rules::auth {

inline constexpr std::string_view kAppleSignInCallbackHost = "apple-signin";

inline constexpr base::ErrorKind kSignInCancelled{"sign-in cancelled"};
inline constexpr base::ErrorKind kSignInFailed{"sign-in failed"};

// One query item: a name and, when the item has an "=", its value (possibly empty).
struct QueryItem {
  std::string name;
  std::optional<std::string> value;
  bool operator==(const QueryItem&) const = default;
};

// The percent-decoded query items of an address, in order ("+" stays "+"); none when the address
// has no query, or when a percent escape is broken or decodes to text that is not UTF-8 (such
// an address cannot be read).
std::vector<QueryItem> QueryItems(std::string_view url);

// The host of an address ("scheme://host..."), without user information or port; empty when
// the address names none.
std::string_view UrlHost(std::string_view url);

// The sign-in code of a callback:
// 1. the first "error" item that has a value ends the sign-in: cancelled for "cancelled",
//    failed for any other value (an "error" item without a value is ignored);
// 2. a host other than exactly "apple-signin" fails;
// 3. the value of the first "code" item is the code (an empty value counts); no such item, or
//    one without a value, fails.
// Errors are of kind kSignInCancelled or kSignInFailed; their texts never repeat the callback.
base::Result<std::string> SignInCodeFromCallback(std::string_view callback);

}  // namespace rules::auth

#include "schemas/rules/auth/sign_in_callback.h"

#include "base/hex.h"
#include "base/utf8.h"

namespace rules::auth {
namespace {

std::optional<std::string> PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = base::HexDigitValue(text[i + 1]);
    const int low = base::HexDigitValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (!base::IsValidUtf8(out)) return std::nullopt;
  return out;
}

}  // namespace

std::vector<QueryItem> QueryItems(std::string_view url) {
  url = url.substr(0, url.find('#'));
  const auto question = url.find('?');
  if (question == std::string_view::npos) return {};
  std::string_view query = url.substr(question + 1);
  std::vector<QueryItem> items;
  while (true) {
    const auto amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    const auto equals = part.find('=');
    auto name = PercentDecoded(part.substr(0, equals));
    if (!name) return {};
    QueryItem item{std::move(*name), std::nullopt};
    if (equals != std::string_view::npos) {
      auto value = PercentDecoded(part.substr(equals + 1));
      if (!value) return {};
      item.value = std::move(*value);
    }
    items.push_back(std::move(item));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return items;
}

std::string_view UrlHost(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  for (char c : url.substr(0, colon)) {
    const bool scheme_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!scheme_char) return {};
  }
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return {};
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    return close == std::string_view::npos ? std::string_view() : authority.substr(0, close + 1);
  }
  return authority.substr(0, authority.find(':'));
}

base::Result<std::string> SignInCodeFromCallback(std::string_view callback) {
  const std::vector<QueryItem> items = QueryItems(callback);
  for (const QueryItem& item : items) {
    if (item.name != "error" || !item.value) continue;
    if (*item.value == "cancelled") {
      return base::Fail(kSignInCancelled, "the sign-in was cancelled");
    }
    return base::Fail(kSignInFailed, "the sign-in failed: the callback reports an error");
  }
  if (UrlHost(callback) != kAppleSignInCallbackHost) {
    return base::Fail(kSignInFailed, "the sign-in failed: the callback came to another address");
  }
  for (const QueryItem& item : items) {
    if (item.name != "code") continue;
    if (!item.value) break;
    return *item.value;
  }
  return base::Fail(kSignInFailed, "the sign-in failed: the callback carries no code");
}

}  // namespace rules::auth

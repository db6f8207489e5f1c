#include "schemas/rules/auth/sign_in_callback.h"

#include <gtest/gtest.h>

namespace rules::auth {
namespace {

TEST(SignInCallback, ReadsTheCodeOfTheRightHost) {
  struct Case {
    const char* callback;
    const char* code;  // null: refused
    bool cancelled;
  };
  const Case cases[] = {
      {"direri://apple-signin?code=abc", "abc", false},
      {"direri://apple-signin?code=", "", false},  // an empty value counts
      {"direri://apple-signin?code=a%2Bb%20c+d", "a+b c+d", false},
      {"direri://apple-signin?state=1&code=x&code=y", "x", false},  // the first code
      {"direri://apple-signin?error&code=x", "x", false},           // an error without a value
      {"direri://apple-signin/?code=x#frag", "x", false},
      {"direri://user@apple-signin:9/?code=x", "x", false},
      {"direri://apple-signin?error=cancelled&code=x", nullptr, true},
      {"direri://apple-signin?code=x&error=cancelled", nullptr, true},
      {"direri://apple-signin?error=&code=x", nullptr, false},  // an empty error value counts
      {"direri://apple-signin?error=access_denied", nullptr, false},
      {"direri://qrlogin?code=x", nullptr, false},
      {"direri://Apple-Signin?code=x", nullptr, false},
      {"direri:apple-signin?code=x", nullptr, false},
      {"direri://apple-signin", nullptr, false},
      {"direri://apple-signin?code", nullptr, false},  // no value
      {"direri://apple-signin?code=%zz", nullptr, false},
      {"direri://apple-signin?code=%ff", nullptr, false},  // not UTF-8
      {"direri://apple-signin?code=x%", nullptr, false},
      {"", nullptr, false},
  };
  for (const Case& c : cases) {
    auto code = SignInCodeFromCallback(c.callback);
    if (c.code != nullptr) {
      ASSERT_TRUE(code) << c.callback << ": " << code.error().message();
      EXPECT_EQ(*code, c.code) << c.callback;
    } else {
      ASSERT_FALSE(code) << c.callback;
      EXPECT_EQ(code.error().Is(kSignInCancelled), c.cancelled) << c.callback;
      EXPECT_EQ(code.error().Is(kSignInFailed), !c.cancelled) << c.callback;
    }
  }
}

TEST(SignInCallback, QueryItemsTellNoValueFromAnEmptyOne) {
  EXPECT_EQ(
      QueryItems("s://h?a&b=&c=1&&d=%C3%A9"),
      (std::vector<QueryItem>{
          {"a", std::nullopt}, {"b", ""}, {"c", "1"}, {"", std::nullopt}, {"d", "\xc3\xa9"}}));
  EXPECT_TRUE(QueryItems("s://h").empty());
  EXPECT_EQ(UrlHost("direri://[::1]:4/x"), "[::1]");
  EXPECT_EQ(UrlHost("direri://apple-signin"), "apple-signin");
  EXPECT_EQ(UrlHost("no scheme://x"), "");
}

}  // namespace
}  // namespace rules::auth

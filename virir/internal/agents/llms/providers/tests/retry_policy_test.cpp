#include "virir/internal/agents/llms/providers/retry_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace providers {
namespace {

using namespace std::chrono_literals;

TEST(ProviderRetry, StatusHintsAndBackoff) {
  // 1700000000 is Tue, 14 Nov 2023 22:13:20 GMT.
  const auto now = std::chrono::system_clock::from_time_t(1700000000);
  struct Case {
    const char* name;
    int attempt;
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    bool repeat;
    std::chrono::milliseconds delay;
  };
  const Case cases[] = {
      {"429 with retry-after-ms", 0, 429, {{"retry-after-ms", "1500"}}, true, 1500ms},
      {"retry-after-ms above a minute", 0, 429, {{"retry-after-ms", "90000"}}, true, 500ms},
      {"retry-after-ms zero, Retry-After used",
       1,
       429,
       {{"Retry-After-Ms", "0"}, {"retry-after", "3"}},
       true,
       3000ms},
      {"retry-after-ms not a number", 1, 503, {{"retry-after-ms", "soon"}}, true, 1000ms},
      {"Retry-After seconds", 0, 503, {{"Retry-After", "2.5"}}, true, 2500ms},
      {"Retry-After above a minute", 0, 503, {{"Retry-After", "120"}}, true, 500ms},
      {"Retry-After negative", 0, 503, {{"Retry-After", "-5"}}, true, 500ms},
      {"Retry-After infinite", 0, 503, {{"Retry-After", "inf"}}, true, 500ms},
      {"IMF-fixdate 10 s ahead",
       0,
       503,
       {{"Retry-After", "Tue, 14 Nov 2023 22:13:30 GMT"}},
       true,
       10000ms},
      {"RFC 850 date 10 s ahead",
       0,
       503,
       {{"Retry-After", "Tuesday, 14-Nov-23 22:13:30 GMT"}},
       true,
       10000ms},
      {"asctime date 10 s ahead",
       0,
       503,
       {{"Retry-After", "Tue Nov 14 22:13:30 2023"}},
       true,
       10000ms},
      {"date 61 s ahead", 0, 503, {{"Retry-After", "Tue, 14 Nov 2023 22:14:21 GMT"}}, true, 500ms},
      {"date in the past",
       1,
       503,
       {{"Retry-After", "Tue, 14 Nov 2023 22:13:10 GMT"}},
       true,
       1000ms},
      {"not a date", 0, 503, {{"Retry-After", "whenever"}}, true, 500ms},
      {"third attempt's back-off", 2, 500, {}, true, 2000ms},
      {"408", 0, 408, {}, true, 500ms},
      {"409", 0, 409, {}, true, 500ms},
      {"502", 0, 502, {}, true, 500ms},
      {"400", 0, 400, {}, false, 0ms},
      {"404", 0, 404, {}, false, 0ms},
      {"503 told not to", 0, 503, {{"x-should-retry", "false"}}, false, 0ms},
      {"400 told to", 0, 400, {{"X-Should-Retry", "true"}, {"retry-after-ms", "700"}}, true, 700ms},
      {"x-should-retry not exact", 0, 400, {{"x-should-retry", "TRUE"}}, false, 0ms},
      {"x-should-retry other on 500", 0, 500, {{"x-should-retry", "no"}}, true, 500ms},
  };
  for (const Case& c : cases) {
    const platform::http::ResponseHead head{.status = c.status, .headers = c.headers};
    const ProviderRetry retry = DecideProviderRetry(&head, c.attempt, now);
    EXPECT_EQ(retry.repeat, c.repeat) << c.name;
    if (c.repeat) EXPECT_EQ(retry.delay, c.delay) << c.name;
  }

  // No answer at all (a transport error): the back-off.
  EXPECT_TRUE(DecideProviderRetry(nullptr, 0, now).repeat);
  EXPECT_EQ(DecideProviderRetry(nullptr, 0, now).delay, 500ms);
  EXPECT_EQ(DecideProviderRetry(nullptr, 1, now).delay, 1000ms);
}

}  // namespace
}  // namespace providers

#include "platform/http/fetch.h"

#include <gtest/gtest.h>

#include "testkit/fake_http_server.h"

namespace platform::http {
namespace {

TEST(FetchTest, ReadsTheBodyUpToTheCap) {
  testkit::FakeHttpServer server;
  server.Serve("/body", "0123456789", "text/plain");
  server.Serve("/missing", "gone", "text/plain", 404);
  const struct {
    std::string target;
    std::size_t cap;
    int status;
    std::string body;
    bool cut;
  } cases[] = {
      {"/body", 10, 200, "0123456789", false}, {"/body", 11, 200, "0123456789", false},
      {"/body", 9, 200, "012345678", true},    {"/body", 0, 200, "", true},
      {"/missing", 100, 404, "gone", false},
  };
  for (const auto& c : cases) {
    base::Result<FetchedResponse> response =
        Fetch(base::Context(), Request{.url = server.Url(c.target)}, c.cap);
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->head.status, c.status) << c.target << " " << c.cap;
    EXPECT_EQ(response->body, c.body) << c.cap;
    EXPECT_EQ(response->cut, c.cut) << c.cap;
  }
}

}  // namespace
}  // namespace platform::http

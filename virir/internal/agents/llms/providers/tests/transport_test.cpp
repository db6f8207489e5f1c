#include "virir/internal/agents/llms/providers/transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "testkit/fake_http_server.h"
#include "testkit/fake_provider_server.h"
#include "testkit/scoped_env.h"

namespace providers {
namespace {

using namespace std::chrono_literals;

std::string HeaderOf(const testkit::HttpRequestRecord& record, const std::string& name) {
  const auto it = record.headers.find(name);
  return it == record.headers.end() ? "<none>" : it->second;
}

base::Result<std::string> ReadAll(platform::http::ResponseStream& stream) {
  std::string body;
  char buffer[4096];
  for (;;) {
    auto n = stream.Read(buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return body;
    body.append(buffer, *n);
  }
}

TEST(ProviderTransport, HeaderNamesAndSets) {
  const std::pair<const char*, const char*> names[] = {{"content-type", "Content-Type"},
                                                       {"OPENAI-PROJECT", "Openai-Project"},
                                                       {"x-should-retry", "X-Should-Retry"},
                                                       {"a", "A"},
                                                       {"-x--y", "-X--Y"},
                                                       {"", ""}};
  for (const auto& [name, canonical] : names) EXPECT_EQ(CanonicalHeaderName(name), canonical);

  HeaderSet headers;
  SetHeader(headers, "x-key", "one");
  headers["X-Key"].push_back("two");
  SetHeader(headers, "X-KEY", "three");
  EXPECT_EQ(headers, (HeaderSet{{"X-Key", {"three"}}}));
}

TEST(ProviderTransport, BaseAddressesFromTheEnvironment) {
  constexpr const char* kDefault = "https://api.anthropic.com";
  {
    testkit::ScopedEnv env("ANTHROPIC_BASE_URL", " http://127.0.0.1:8080// \n");
    EXPECT_EQ(providerBaseURL("ANTHROPIC_BASE_URL", kDefault), "http://127.0.0.1:8080");
  }
  {
    testkit::ScopedEnv env("ANTHROPIC_BASE_URL", " \t ");
    EXPECT_EQ(providerBaseURL("ANTHROPIC_BASE_URL", kDefault), kDefault);
  }
  testkit::ScopedEnv unset("ANTHROPIC_BASE_URL", nullptr);
  EXPECT_EQ(providerBaseURL("ANTHROPIC_BASE_URL", "https://fallback/v1/"), "https://fallback/v1/");
}

TEST(ProviderTransport, OpenAIDefaultHeaders) {
  {
    testkit::ScopedEnv org("OPENAI_ORG_ID", "org-1");
    testkit::ScopedEnv project("OPENAI_PROJECT_ID", "proj-env");
    testkit::ScopedEnv custom("OPENAI_CUSTOM_HEADERS",
                              "openai-project: proj-custom\r\nno colon here\n"
                              "  X-Trace :  a:b  \n\nx-trace: c");
    EXPECT_EQ(openAIDefaultHeaders(), (HeaderSet{{"Openai-Organization", {"org-1"}},
                                                 {"Openai-Project", {"proj-custom"}},
                                                 {"X-Trace", {"c"}}}));
  }
  testkit::ScopedEnv org("OPENAI_ORG_ID", "");
  testkit::ScopedEnv project("OPENAI_PROJECT_ID", nullptr);
  testkit::ScopedEnv custom("OPENAI_CUSTOM_HEADERS", nullptr);
  EXPECT_TRUE(openAIDefaultHeaders().empty());
}

TEST(ProviderTransport, SendsJSONRequestsAndReturnsTheOpenBody) {
  testkit::FakeHttpServer server;
  server.ExpectUpload("/v1/messages", "POST", {}, 200, "data: hi\n\n");
  HeaderSet headers{
      {"content-type", {"text/plain"}}, {"User-Agent", {"other"}}, {"X-Api-Key", {"k"}}};
  auto stream = doProviderHTTPRequest(base::Context(), "POST", server.Url("/v1/messages"), headers,
                                      R"({"stream":true})");
  ASSERT_TRUE(stream) << stream.error().message();
  EXPECT_EQ(ReadAll(**stream).value_or("?"), "data: hi\n\n");
  (*stream)->Close();

  server.Serve("/v1/models", R"({"data":[{"id":"m"}]})", "application/json");
  auto models = getProviderJSON(base::Context(), server.Url("/v1/models"), {});
  ASSERT_TRUE(models) << models.error().message();
  EXPECT_EQ((*models)["data"][0]["id"], "m");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, R"({"stream":true})");
  for (const auto& request : requests) {
    EXPECT_EQ(request.headers.count("content-type"), 1u);
    EXPECT_EQ(HeaderOf(request, "content-type"), "application/json");
    EXPECT_EQ(HeaderOf(request, "user-agent"), "vivezidi/1.0");
  }
  EXPECT_EQ(HeaderOf(requests[0], "x-api-key"), "k");
}

TEST(ProviderTransport, RefusedAnswersAndRetries) {
  testkit::FakeHttpServer server;
  const base::Context fast(std::make_shared<base::ScaledClock>(1000.0));

  // Not repeatable: one attempt; the error quotes the body's first 8192 bytes, trimmed.
  server.Serve("/bad", "\n  " + std::string(20 << 10, 'e'), "text/plain", 400);
  auto stream = doProviderHTTPRequest(fast, "GET", server.Url("/bad"), {}, {});
  ASSERT_FALSE(stream);
  EXPECT_TRUE(stream.error().Is(kProviderHTTPError));
  EXPECT_EQ(stream.error().message(),
            "provider request failed (HTTP 400): " + std::string(8192 - 3, 'e'));
  EXPECT_EQ(server.Requests().size(), 1u);

  // Three 500s: the third one's error, after 0.5 s and 1 s of back-off.
  server.Serve("/down", " overloaded ", "text/plain", 500);
  const auto start = fast.clock().Now();
  stream = doProviderHTTPRequest(fast, "GET", server.Url("/down"), {}, {});
  const auto waited = fast.clock().Now() - start;
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error().message(), "provider request failed (HTTP 500): overloaded");
  EXPECT_EQ(server.Requests().size(), 4u);
  EXPECT_GE(waited, 1500ms);

  // A transport error is repeated too, and returned after the third.
  stream = doProviderHTTPRequest(fast, "GET", "http://127.0.0.1:1/closed", {}, {});
  ASSERT_FALSE(stream);
  EXPECT_TRUE(stream.error().Is(platform::http::kTransferFailed)) << stream.error().message();

  // A request that cannot be built is never sent.
  for (const char* url : {"file:///etc/passwd", "::"}) {
    stream = doProviderHTTPRequest(fast, "GET", url, {}, {});
    ASSERT_FALSE(stream);
    EXPECT_TRUE(stream.error().Is(platform::http::kBadRequest)) << stream.error().message();
  }
  stream = doProviderHTTPRequest(fast, "GE T", server.Url("/down"), {}, {});
  ASSERT_FALSE(stream);
  EXPECT_TRUE(stream.error().Is(platform::http::kBadRequest));
  EXPECT_EQ(server.Requests().size(), 4u);
}

TEST(ProviderTransport, AnEndedContextGivesItsCause) {
  testkit::FakeHttpServer server;
  server.Serve("/down", "busy", "text/plain", 503);
  static constexpr base::ErrorKind kIdle{"idle timeout"};

  // Ended during the back-off wait (a real clock: the first wait is half a second).
  auto [ctx, cancel] = base::Context().WithCancelCause();
  std::thread canceller([cancel = cancel, &server] {
    while (server.Requests().empty()) std::this_thread::sleep_for(5ms);
    cancel(base::Error(kIdle, "idle timeout: no event"));
  });
  auto stream = doProviderHTTPRequest(ctx, "GET", server.Url("/down"), {}, {});
  canceller.join();
  ASSERT_FALSE(stream);
  EXPECT_TRUE(stream.error().Is(kIdle)) << stream.error().message();
  EXPECT_EQ(server.Requests().size(), 1u);

  // Ended before the send.
  stream = doProviderHTTPRequest(ctx, "GET", server.Url("/down"), {}, {});
  ASSERT_FALSE(stream);
  EXPECT_TRUE(stream.error().Is(kIdle));
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(ProviderTransport, JSONReadErrors) {
  testkit::FakeHttpServer server;
  server.Serve("/text", "not json", "text/plain");
  server.Serve("/deep", std::string(300, '[') + std::string(300, ']'), "application/json");
  server.Serve("/missing-key", "{}", "application/json", 401);
  auto value = getProviderJSON(base::Context(), server.Url("/text"), {});
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().message(), "decode JSON answer: not valid JSON");
  value = getProviderJSON(base::Context(), server.Url("/deep"), {});
  ASSERT_FALSE(value);
  EXPECT_NE(value.error().message().find("nested deeper"), std::string::npos);
  value = getProviderJSON(base::Context(), server.Url("/missing-key"), {});
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().message(), "provider request failed (HTTP 401): {}");
}

// An IMF-fixdate `ahead` from now ("Tue, 14 Nov 2023 22:13:30 GMT").
std::string HttpDate(std::chrono::seconds ahead) {
  const std::time_t when =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + ahead);
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[64];
  std::strftime(text, sizeof(text), "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

TEST(ProviderTransport, RetriesAgainstAVendor) {
  testkit::FakeProviderServer server;
  // Fifty times faster: the exchanges' own real time shows fiftyfold on this clock, so the
  // bounds below only tell the hint from the back-off (an upper bound only where a hint must be
  // ignored).
  const base::Context fast(std::make_shared<base::ScaledClock>(50.0));
  const testkit::ScriptedResponse ok{
      .status = 200, .headers = {}, .pieces = {{.bytes = "ok", .pause_before = {}}}};
  auto refused = [](unsigned status, std::vector<std::pair<std::string, std::string>> headers,
                    std::string body = "refused") {
    return testkit::ScriptedResponse{.status = status,
                                     .headers = std::move(headers),
                                     .pieces = {{.bytes = std::move(body), .pause_before = {}}}};
  };
  struct Case {
    std::string name;
    std::vector<testkit::ScriptedResponse> responses;
    std::size_t attempts;
    std::string error;  // empty: the answer "ok"
    std::chrono::milliseconds at_least;
    std::chrono::milliseconds below;  // where a hint must be ignored: the hint
  };
  constexpr std::chrono::milliseconds kNoBound = 24h;
  const std::string big(20 << 10, 'b');
  const Case cases[] = {
      {"retry-after-ms 1500",
       {refused(429, {{"retry-after-ms", "1500"}}), ok},
       2,
       "",
       1500ms,
       kNoBound},
      {"retry-after-ms 90000 ignored",
       {refused(429, {{"retry-after-ms", "90000"}}), ok},
       2,
       "",
       500ms,
       90s},
      {"Retry-After 120 s ignored",
       {refused(503, {{"Retry-After", "120"}}), ok},
       2,
       "",
       500ms,
       120s},
      {"Retry-After date 10 s ahead",
       {refused(503, {{"Retry-After", HttpDate(10s)}}), ok},
       2,
       "",
       8s,
       kNoBound},
      {"x-should-retry false on 503",
       {refused(503, {{"x-should-retry", "false"}}), ok},
       1,
       "provider request failed (HTTP 503): refused",
       0ms,
       kNoBound},
      {"x-should-retry true on 400",
       {refused(400, {{"x-should-retry", "true"}}), ok},
       2,
       "",
       500ms,
       kNoBound},
      {"three 500s",
       {refused(500, {}, "one"), refused(500, {}, "two"), refused(500, {}, " three\n")},
       3,
       "provider request failed (HTTP 500): three",
       1500ms,
       kNoBound},
      {"20 KiB error body",
       {refused(422, {}, big)},
       1,
       "provider request failed (HTTP 422): " + big.substr(0, 8192),
       0ms,
       kNoBound},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string path = "/v1/case" + std::to_string(i);
    server.Route("POST", path, c.responses);
    const auto before = server.Traffic().size();
    const auto start = fast.clock().Now();
    auto stream = doProviderHTTPRequest(fast, "POST", server.Url(path), {{"X-Api-Key", {"k"}}},
                                        R"({"model":"m"})");
    const auto waited = fast.clock().Now() - start;
    if (c.error.empty()) {
      ASSERT_TRUE(stream) << c.name << ": " << stream.error().message();
      EXPECT_EQ(ReadAll(**stream).value_or("?"), "ok") << c.name;
      (*stream)->Close();
    } else {
      ASSERT_FALSE(stream) << c.name;
      EXPECT_TRUE(stream.error().Is(kProviderHTTPError)) << c.name;
      EXPECT_EQ(stream.error().message(), c.error) << c.name;
    }
    EXPECT_GE(waited, c.at_least) << c.name;
    EXPECT_LT(waited, c.below) << c.name;
    const auto traffic = server.Traffic();
    ASSERT_EQ(traffic.size() - before, c.attempts) << c.name;
    // Every attempt carries the whole body.
    for (std::size_t k = before; k < traffic.size(); ++k) {
      EXPECT_EQ(traffic[k].body, R"({"model":"m"})") << c.name;
    }
  }
}

}  // namespace
}  // namespace providers

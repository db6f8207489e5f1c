#include "virir/internal/agents/llms/providers/transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "testkit/fake_http_server.h"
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
      {"Content-Type", {"text/plain"}}, {"User-Agent", {"other"}}, {"X-Api-Key", {"k"}}};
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
  EXPECT_LT(waited, 60s);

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

}  // namespace
}  // namespace providers

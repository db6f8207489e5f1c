#include "virir/internal/agents/llms/providers/ollama.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testkit/fake_http_server.h"

namespace providers {
namespace {

constexpr std::string_view kListing = R"({"models": [
  {"name": "Llama 3", "model": "llama3:8b", "modified_at": "2026-05-01T10:00:00Z",
   "size": 4661224676, "digest": "abc",
   "details": {"family": "llama", "parameter_size": "8B", "quantization_level": "Q4_0"},
   "capabilities": ["completion", "tools"]},
  {"name": "qwen", "model": ""}
]})";

TEST(OllamaProviderTest, TheBaseAddressIsTrimmedOrTheLocalServer) {
  EXPECT_EQ(OllamaProvider(" http://ollama.lan:11434/// ").base_url(), "http://ollama.lan:11434");
  EXPECT_EQ(OllamaProvider(" / ").base_url(), "http://localhost:11434");
  EXPECT_EQ(NewOllamaProvider("")->base_url(), "http://localhost:11434");
}

TEST(OllamaProviderTest, ListsTheInstalledModelsInTheServersOrder) {
  testkit::FakeHttpServer server;
  server.Serve("/api/tags", std::string(kListing), "application/json");
  // A trailing "/" must not make the path "//api/tags", which the server does not serve.
  base::Result<std::vector<OllamaModel>> models =
      OllamaProvider(server.Url("/") + " ").GetModels(base::Context());
  ASSERT_TRUE(models) << models.error().message();
  ASSERT_EQ(models->size(), 2u);
  const OllamaModel& llama = (*models)[0];
  EXPECT_EQ(llama.Name, "Llama 3");
  EXPECT_EQ(llama.Model, "llama3:8b");
  EXPECT_EQ(llama.ModifiedAt, "2026-05-01T10:00:00Z");
  EXPECT_EQ(llama.Size, 4661224676);
  EXPECT_EQ(llama.Digest, "abc");
  EXPECT_EQ(llama.Details.Family, "llama");
  EXPECT_EQ(llama.Details.ParameterSize, "8B");
  EXPECT_EQ(llama.Details.QuantizationLevel, "Q4_0");
  EXPECT_EQ(llama.Capabilities, (std::vector<std::string>{"completion", "tools"}));
  EXPECT_EQ((*models)[1].Name, "qwen");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/api/tags");
}

TEST(OllamaProviderTest, ListingFailures) {
  testkit::FakeHttpServer server;
  server.Serve("/a/api/tags", R"({"error": "model store is locked"})", "application/json", 404);
  server.Serve("/b/api/tags", "", "text/plain", 500);
  server.Serve("/c/api/tags", "  busy\n", "text/plain", 503);
  server.Serve("/d/api/tags", "{\"models\": [", "application/json");
  server.Serve("/e/api/tags", R"({"models": [{"name": 7}]})", "application/json");
  server.Serve("/f/api/tags", R"({"error": ""})", "application/json", 404);
  const struct {
    std::string prefix;
    std::string error;
  } cases[] = {
      {"/a", "Ollama HTTP 404: model store is locked"},
      {"/b", "Ollama HTTP 500: Internal Server Error"},
      {"/c", "Ollama HTTP 503: busy"},
      {"/d",
       "decode Ollama models response: parse error at line 1, column 13: syntax error while "
       "parsing value - unexpected end of input; expected '[', '{', or a literal"},
      {"/e",
       "decode Ollama models response: json: cannot unmarshal number 7 into field models.name of "
       "type string"},
      {"/f", R"(Ollama HTTP 404: {"error": ""})"},
  };
  for (const auto& c : cases) {
    base::Result<std::vector<OllamaModel>> models =
        OllamaProvider(server.Url(c.prefix)).GetModels(base::Context());
    ASSERT_FALSE(models) << c.prefix;
    EXPECT_EQ(models.error().message(), c.error);
  }

  std::string down;
  {
    testkit::FakeHttpServer gone;
    down = gone.Url("");
  }
  base::Result<std::vector<OllamaModel>> models = OllamaProvider(down).GetModels(base::Context());
  ASSERT_FALSE(models);
  EXPECT_EQ(models.error().message().rfind("connect to Ollama at " + down + ": ", 0), 0u)
      << models.error().message();
}

TEST(OllamaProviderTest, ALongErrorTextIsCut) {
  const base::Error error = ollamaHTTPError(502, std::string(300, 'x'));
  EXPECT_EQ(error.message(), "Ollama HTTP 502: " + std::string(200, 'x') + "… (300 bytes)");
}

}  // namespace
}  // namespace providers

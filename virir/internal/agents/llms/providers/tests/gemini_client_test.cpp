#include "virir/internal/agents/llms/providers/gemini.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "media/v1/media_api.pb.h"
#include "testkit/fake_api_server.h"
#include "testkit/fake_http_server.h"
#include "testkit/fake_provider_server.h"
#include "testkit/scoped_env.h"
#include "virir/internal/entities/json.h"
#include "virir/internal/media/resolver.h"
#include "virir/internal/networking/zeru/media_service.h"

namespace providers {
namespace {

using std::chrono_literals::operator""ms;

constexpr std::string_view kCreate = "/media.v1.MediaAPI/CreateMediaUpload";
constexpr std::string_view kDownload = "/media.v1.MediaAPI/GetMediaDownload";
constexpr std::string_view kStreamPath = "/v1beta/models/gemini-test:streamGenerateContent";
constexpr std::string_view kCloudCodePath = "/v1internal:streamGenerateContent";

testkit::ScriptedResponse Stream(std::vector<std::string> events) {
  testkit::ScriptedResponse response;
  response.headers = {{"Content-Type", "text/event-stream"}};
  for (std::string& event : events) {
    response.pieces.push_back(testkit::TimedPiece{std::move(event), 2ms});
  }
  return response;
}

testkit::ScriptedResponse Answer(unsigned status, std::string body) {
  testkit::ScriptedResponse response;
  response.status = status;
  response.chunked = false;
  response.pieces = {{std::move(body)}};
  return response;
}

// A chunk with one candidate whose parts are given as JSON.
std::string Chunk(const std::string& parts, const std::string& extra = "") {
  return testkit::SseEvent(R"({"candidates":[{"content":{"role":"model","parts":)" + parts + "}}]" +
                           extra + "}");
}

std::string Usage(int prompt, int candidates, int thoughts, int cached) {
  return testkit::SseEvent(R"({"usageMetadata":{"promptTokenCount":)" + std::to_string(prompt) +
                           R"(,"candidatesTokenCount":)" + std::to_string(candidates) +
                           R"(,"thoughtsTokenCount":)" + std::to_string(thoughts) +
                           R"(,"cachedContentTokenCount":)" + std::to_string(cached) + "}}");
}

std::string Image(const std::string& type, const std::string& bytes) {
  return R"({"inlineData":{"mimeType":")" + type + R"(","data":")" + base::EncodeBase64(bytes) +
         R"("}})";
}

entities::LLMConversation Conversation(bool image_model = false) {
  entities::LLMConversation conversation;
  conversation.ID = "conv-1";
  conversation.Prompt = std::make_shared<entities::LLMPrompt>();
  conversation.Prompt->Prompt = "What now?";
  conversation.Prompt->SystemPromptContent = "Be brief.";
  conversation.Model = std::make_shared<entities::LLMModel>();
  conversation.Model->GeminiMetadata = std::make_shared<entities::GeminiModelMetadata>();
  conversation.Model->GeminiMetadata->RawModelName = "gemini-test";
  conversation.Model->GeminiMetadata->Temperature = 0.7F;
  auto model = std::make_shared<entities::Model>();
  model->RawModelName = "gemini-test";
  if (image_model) model->ResponseModalities = {"TEXT", "", "IMAGE"};
  model->Pricing = std::make_shared<entities::ModelPricing>();
  entities::ModelTokenPriceTier tier;
  tier.Input = std::make_shared<entities::ModelPriceRate>(
      entities::ModelPriceRate{1'000'000'000, 1'000'000});  // $1 / M
  tier.Output = std::make_shared<entities::ModelPriceRate>(
      entities::ModelPriceRate{2'000'000'000, 1'000'000});  // $2 / M
  model->Pricing->TokenTiers.push_back(tier);
  entities::ModelMeterPrice images;
  images.SKU = "google.image_generation";
  images.Unit = "image";
  images.Rate = std::make_shared<entities::ModelPriceRate>(
      entities::ModelPriceRate{40'000'000, 1});  // $0.04 an image
  model->Pricing->MeterPrices.push_back(images);
  conversation.Model->Model = model;
  return conversation;
}

std::vector<entities::ChatMessage> History(int count) {
  std::vector<entities::ChatMessage> messages;
  for (int i = 0; i < count; ++i) {
    entities::ChatMessage message;
    message.Role = i % 2 == 0 ? "user" : "virir";
    message.Content = "m" + std::to_string(i);
    messages.push_back(std::move(message));
  }
  return messages;
}

std::string Header(const testkit::FakeProviderServer::Exchange& exchange, const std::string& name) {
  const auto found = exchange.headers.find(name);
  return found == exchange.headers.end() ? std::string("<none>") : found->second;
}

// The deltas a request streamed, as "text:..." and "thinking:...".
struct Deltas {
  std::vector<std::string> seen;
  DeltaCallback callback() {
    return [this](const StreamDelta& delta) {
      seen.push_back((delta.Type == StreamDeltaType::Thinking ? "thinking:" : "text:") +
                     delta.Text);
    };
  }
};

// A model vendor on loopback for both routes, and the media service's server side: uploads get
// ids m1, m2, ...; media "stored" downloads as "GIF89a" of type image/gif.
class GeminiProviderTest : public ::testing::Test {
 protected:
  GeminiProviderTest()
      : api_env_("GEMINI_BASE_URL", (server_.Url() + "/").c_str()),
        cloud_env_("GEMINI_CLOUD_CODE_BASE_URL", server_.Url().c_str()) {
    api_.Handle(kCreate, [this](const google::protobuf::Message& request,
                                google::protobuf::Message& response) {
      const auto& create = static_cast<const media::v1::CreateMediaUploadRequest&>(request);
      std::string id;
      {
        std::lock_guard lock(mu_);
        id = "m" + std::to_string(++uploads_);
        uploaded_.push_back(create.filename() + " " + create.mime_type());
      }
      http_.ExpectUpload("/upload/" + id, "PUT", {});
      auto& reply = static_cast<media::v1::CreateMediaUploadResponse&>(response);
      reply.mutable_media()->set_media_id(id);
      reply.mutable_upload_target()->set_upload_url(http_.Url("/upload/" + id));
      reply.mutable_upload_target()->set_method("PUT");
      return grpc::Status::OK;
    });
    api_.Handle(kDownload, [this](const google::protobuf::Message& request,
                                  google::protobuf::Message& response) {
      const auto& id = static_cast<const media::v1::GetMediaDownloadRequest&>(request).media_id();
      static_cast<media::v1::GetMediaDownloadResponse&>(response)
          .mutable_download_target()
          ->set_download_url(http_.Url("/download/" + id));
      return grpc::Status::OK;
    });
    http_.Serve("/download/stored", "GIF89a", "image/gif");
  }

  std::unique_ptr<GeminiProvider> KeyProvider() {
    auto client = NewGeminiAPIClient(" AIza-test ");
    EXPECT_TRUE(client);
    return NewGeminiProvider(std::move(*client), "", "", true);
  }
  std::unique_ptr<GeminiProvider> SignInProvider(bool with_key = false) {
    std::unique_ptr<GeminiAPIClient> client;
    if (with_key) client = std::move(*NewGeminiAPIClient("AIza-test"));
    return NewGeminiProvider(std::move(client), " ya29.token\n", " my-project ", with_key);
  }

  testkit::FakeProviderServer server_;
  testkit::ScopedEnv api_env_;
  testkit::ScopedEnv cloud_env_;
  testkit::FakeApiServer api_;
  testkit::FakeHttpServer http_;
  zeru::MediaService media_{
      api_.Connect(),
      std::make_shared<zeru::AccessToken>(std::string(testkit::FakeApiServer::kToken)),
      nullptr,
      {.urlPolicy = rules::media::UrlPolicy::kAllowPlainHttp}};
  media::Resolver resolver_{&media_};
  std::mutex mu_;
  int uploads_ = 0;
  std::vector<std::string> uploaded_;
};

TEST_F(GeminiProviderTest, KeyClientAndSignInAreTrimmed) {
  base::Result<std::unique_ptr<GeminiAPIClient>> client = NewGeminiAPIClient("  key \n");
  ASSERT_TRUE(client);
  EXPECT_EQ((*client)->api_key(), "key");
  EXPECT_EQ((*client)->base_url(), server_.Url("/v1beta"));
  for (const auto& [key, error] : {std::pair{" \t", "Gemini API key is blank"},
                                   std::pair{"a\rb", "Gemini API key holds a control character"}}) {
    base::Result<std::unique_ptr<GeminiAPIClient>> bad = NewGeminiAPIClient(key);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), error);
  }
  std::unique_ptr<GeminiProvider> gemini =
      NewGeminiProvider(std::move(*client), " token ", " project\n", true);
  EXPECT_EQ(gemini->api_client()->api_key(), "key");
  EXPECT_EQ(gemini->access_token(), "token");
  EXPECT_EQ(gemini->project_id(), "project");
  EXPECT_TRUE(gemini->has_api_key());
  EXPECT_EQ(gemini->cloud_code_base_url(), server_.Url());
  EXPECT_EQ(GeminiAPIClient::ModelPath("models/a/../b?x"), "models/a%2F..%2Fb%3Fx");
}

TEST_F(GeminiProviderTest, ApiStreamsDeltasAndFillsResponseAndCost) {
  server_.Route(
      "POST", std::string(kStreamPath),
      {Stream(
          {Chunk(R"([{"text":"Let me ","thought":true},{"text":"see.","thought":true}])"),
           Chunk(R"([{"text":"Hello"}])"),
           Chunk(R"([{"text":", you."}])", R"(,"usageMetadata":{"promptTokenCount":1000,)"
                                           R"("candidatesTokenCount":400,"thoughtsTokenCount":100,)"
                                           R"("cachedContentTokenCount":300})"),
           testkit::SseEvent(
               R"({"candidates":[{"content":{"parts":[]},"finishReason":"STOP"}]})")})});
  std::unique_ptr<GeminiProvider> provider = KeyProvider();
  Deltas deltas;
  entities::LLMConversation conversation = Conversation();
  conversation.Model->GeminiMetadata->TopP = 0.9F;
  conversation.Model->GeminiMetadata->ThinkingLevel = "high";
  auto attachment = std::make_shared<entities::AttachmentPart>();
  attachment->MediaID = "stored";
  attachment->Kind = entities::ContentKind::kImage;
  auto part = std::make_shared<entities::ContentPart>();
  part->Attachment = attachment;
  conversation.Prompt->MultimodalContent = std::make_shared<entities::MultimodalContent>();
  conversation.Prompt->MultimodalContent->Parts.push_back(part);

  base::Result<void> result = provider->HandleGeminiRequestWithStreaming(
      base::Context(), History(3), conversation, nullptr, deltas.callback(), &resolver_, &media_);
  ASSERT_TRUE(result) << result.error().message();

  EXPECT_EQ(deltas.seen, (std::vector<std::string>{"thinking:Let me ", "thinking:see.",
                                                   "text:Hello", "text:, you."}));
  ASSERT_NE(conversation.Response, nullptr);
  EXPECT_EQ(conversation.Response->Response, "Hello, you.");
  EXPECT_EQ(conversation.Response->Thinking, "Let me see.");
  EXPECT_EQ(conversation.Response->FormatType, "CODE");
  EXPECT_EQ(conversation.Response->Language, "xml");
  ASSERT_NE(conversation.Cost, nullptr);
  // Three earlier messages: no cache, so the reported cached tokens are not counted.
  EXPECT_EQ(conversation.Cost->InputTokens, 1000);
  EXPECT_EQ(conversation.Cost->OutputTokens, 500);
  EXPECT_EQ(conversation.Cost->CacheReadInputTokens, 0);
  EXPECT_FLOAT_EQ(conversation.Cost->InputCostUSD, 0.001F);
  EXPECT_FLOAT_EQ(conversation.Cost->OutputCostUSD, 0.001F);
  EXPECT_FLOAT_EQ(conversation.Cost->TotalCostUSD, 0.002F);
  EXPECT_EQ(conversation.Cost->EstimateStatus, "estimated");

  const std::vector<testkit::FakeProviderServer::Exchange> traffic = server_.Traffic();
  ASSERT_EQ(traffic.size(), 1u);
  EXPECT_EQ(traffic[0].target, std::string(kStreamPath) + "?alt=sse");
  EXPECT_EQ(Header(traffic[0], "x-goog-api-key"), "AIza-test");
  EXPECT_EQ(Header(traffic[0], "content-type"), "application/json");
  EXPECT_EQ(Header(traffic[0], "authorization"), "<none>");
  const nlohmann::json body = nlohmann::json::parse(traffic[0].body);
  EXPECT_EQ(body["systemInstruction"].dump(), R"({"parts":[{"text":"Be brief."}],"role":"user"})");
  EXPECT_EQ(body["contents"].dump(),
            R"([{"parts":[{"text":"m0"}],"role":"user"},{"parts":[{"text":"m1"}],"role":"model"},)"
            R"({"parts":[{"text":"m2"}],"role":"user"},{"parts":[{"text":"What now?"},)"
            R"({"inlineData":{"data":"R0lGODlh","mimeType":"image/gif"}}],"role":"user"}])");
  // Not an image model: the temperature always, never top-p.
  EXPECT_EQ(
      body["generationConfig"].dump(),
      R"({"temperature":0.7,"thinkingConfig":{"includeThoughts":true,"thinkingLevel":"HIGH"}})");
  EXPECT_FALSE(body.contains("cachedContent"));
}

TEST_F(GeminiProviderTest, FourMessagesGoIntoACacheAndItsTokensCount) {
  testkit::ScriptedResponse cache = Answer(200, R"({"name":"cachedContents/c1","model":"x"})");
  server_.Route("POST", "/v1beta/cachedContents", {cache});
  server_.Route("POST", std::string(kStreamPath),
                {Stream({Chunk(R"([{"text":"ok"}])"), Usage(1000, 100, 0, 400)})});
  std::unique_ptr<GeminiProvider> provider = KeyProvider();
  entities::LLMConversation conversation = Conversation();
  base::Result<void> result = provider->HandleGeminiRequestWithStreaming(
      base::Context(), History(4), conversation, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(result) << result.error().message();

  const std::vector<testkit::FakeProviderServer::Exchange> traffic = server_.Traffic();
  ASSERT_EQ(traffic.size(), 2u);
  EXPECT_EQ(traffic[0].target, "/v1beta/cachedContents");
  EXPECT_EQ(Header(traffic[0], "x-goog-api-key"), "AIza-test");
  const nlohmann::json cached = nlohmann::json::parse(traffic[0].body);
  EXPECT_EQ(cached["model"], "models/gemini-test");
  EXPECT_EQ(cached["ttl"], "300s");
  EXPECT_EQ(cached["systemInstruction"]["parts"][0]["text"], "Be brief.");
  EXPECT_EQ(cached["contents"].size(), 4u);
  const nlohmann::json body = nlohmann::json::parse(traffic[1].body);
  EXPECT_EQ(body["cachedContent"], "cachedContents/c1");
  EXPECT_FALSE(body.contains("systemInstruction"));
  EXPECT_EQ(body["contents"].dump(), R"([{"parts":[{"text":"What now?"}],"role":"user"}])");

  // 400 of 1,000 read from the cache at a quarter of the input price.
  EXPECT_EQ(conversation.Cost->CacheReadInputTokens, 400);
  EXPECT_FLOAT_EQ(conversation.Cost->CacheReadInputCostUSD, 0.0001F);
  EXPECT_FLOAT_EQ(conversation.Cost->InputCostUSD, 0.0007F);

  // A refused cache is logged and the turn goes on with the system instruction; the cached
  // tokens still count, since caching was allowed.
  server_.Route("POST", "/v1beta/cachedContents", {Answer(400, R"({"error":{}})")});
  conversation = Conversation();
  result = provider->HandleGeminiRequestWithStreaming(base::Context(), History(5), conversation,
                                                      nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(result) << result.error().message();
  const nlohmann::json plain = nlohmann::json::parse(server_.Traffic().back().body);
  EXPECT_FALSE(plain.contains("cachedContent"));
  EXPECT_EQ(plain["systemInstruction"]["parts"][0]["text"], "Be brief.");
  EXPECT_EQ(plain["contents"].size(), 6u);
  EXPECT_EQ(conversation.Cost->CacheReadInputTokens, 400);

  // A disabled cache: nothing is created and nothing counts as cached.
  const std::size_t before = server_.Traffic().size();
  conversation = Conversation();
  conversation.Prompt->DisablePromptCache = true;
  result = provider->HandleGeminiRequestWithStreaming(base::Context(), History(4), conversation,
                                                      nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(result);
  EXPECT_EQ(server_.Traffic().size(), before + 1);
  EXPECT_EQ(conversation.Cost->CacheReadInputTokens, 0);
}

TEST_F(GeminiProviderTest, GeneratedImagesAreUploadedAndNamed) {
  server_.Route("POST", std::string(kStreamPath),
                {Stream({Chunk(R"([{"text":"Here you go"},)" + Image("image/jpeg", "first") + "]"),
                         Chunk("[" + Image("application/octet-stream", "blob") + "," +
                               Image("", "second") + "]"),
                         Usage(10, 20, 0, 0)})});
  std::unique_ptr<GeminiProvider> provider = KeyProvider();
  Deltas deltas;
  entities::LLMConversation conversation = Conversation(/*image_model=*/true);
  conversation.Model->GeminiMetadata->Temperature = 0;
  conversation.Model->GeminiMetadata->TopP = 0.5F;
  conversation.Model->GeminiMetadata->ImageSize = "2K";
  base::Result<void> result = provider->HandleGeminiRequestWithStreaming(
      base::Context(), {}, conversation, nullptr, deltas.callback(), nullptr, &media_);
  ASSERT_TRUE(result) << result.error().message();

  EXPECT_EQ(uploaded_, (std::vector<std::string>{"gemini-generated-image-1.jpg image/jpeg",
                                                 "gemini-generated-image-2.png image/png"}));
  EXPECT_EQ(deltas.seen, (std::vector<std::string>{"text:media_ids:\n- m1\n- m2"}));
  EXPECT_EQ(conversation.Response->Response, "media_ids:\n- m1\n- m2");
  EXPECT_EQ(conversation.Response->FormatType, "TEXT");
  EXPECT_EQ(conversation.Response->Language, "");
  ASSERT_NE(conversation.Response->MultimodalContent, nullptr);
  ASSERT_EQ(conversation.Response->MultimodalContent->Parts.size(), 2u);
  const entities::AttachmentPart& second =
      *conversation.Response->MultimodalContent->Parts[1]->Attachment;
  EXPECT_EQ(second.MediaID, "m2");
  EXPECT_EQ(second.Kind, entities::ContentKind::kImage);
  EXPECT_EQ(second.MimeType, "image/png");
  EXPECT_EQ(second.SizeBytes, 6);
  EXPECT_EQ(second.ImageDetail, entities::ImageDetail::kOriginal);

  // Two images at $0.04 on top of the tokens.
  ASSERT_FALSE(conversation.Cost->LineItems.empty());
  const entities::LLMCostLineItem& images = conversation.Cost->LineItems.back();
  EXPECT_EQ(images.SKU, "google.image_generation");
  EXPECT_EQ(images.Quantity, 2);
  EXPECT_EQ(images.CostNanoUSD, 80'000'000);
  EXPECT_FLOAT_EQ(conversation.Cost->TotalCostUSD, 0.00001F + 0.00004F + 0.08F);

  const nlohmann::json body = nlohmann::json::parse(server_.Traffic()[0].body);
  EXPECT_EQ(body["generationConfig"].dump(),
            R"({"imageConfig":{"aspectRatio":"1:1","imageSize":"2K"},)"
            R"("responseModalities":["TEXT","IMAGE"],"topP":0.5})");

  // One image: "media_id: " and its id; without a media service the turn fails.
  server_.Route("POST", std::string(kStreamPath),
                {Stream({Chunk("[" + Image("image/png", "x") + "]")})});
  conversation = Conversation(true);
  result = provider->HandleGeminiRequestWithStreaming(base::Context(), {}, conversation, nullptr,
                                                      nullptr, nullptr, &media_);
  ASSERT_TRUE(result);
  EXPECT_EQ(conversation.Response->Response, "media_id: m3");
  conversation = Conversation(true);
  result = provider->HandleGeminiRequestWithStreaming(base::Context(), {}, conversation, nullptr,
                                                      nullptr, nullptr, nullptr);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "Gemini generated image output but media service is not configured");
  EXPECT_EQ(conversation.Response, nullptr);
}

TEST_F(GeminiProviderTest, ImageModelTextComesAsOneDeltaAtTheEnd) {
  server_.Route("POST", std::string(kStreamPath),
                {Stream({Chunk(R"([{"text":"No "}])"), Chunk(R"([{"text":"image."}])")})});
  std::unique_ptr<GeminiProvider> provider = KeyProvider();
  Deltas deltas;
  entities::LLMConversation conversation = Conversation(true);
  base::Result<void> result = provider->HandleGeminiRequestWithStreaming(
      base::Context(), {}, conversation, nullptr, deltas.callback(), nullptr, &media_);
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(deltas.seen, (std::vector<std::string>{"text:No image."}));
  EXPECT_EQ(conversation.Response->FormatType, "CODE");
  const nlohmann::json body = nlohmann::json::parse(server_.Traffic()[0].body);
  EXPECT_EQ(body["generationConfig"]["temperature"], 0.7);
  EXPECT_FALSE(body["generationConfig"].contains("topP"));
}

TEST_F(GeminiProviderTest, FailuresKeepTheEarlierResult) {
  struct Case {
    const char* name;
    testkit::ScriptedResponse response;
    std::string error;  // the whole text, or its beginning when `prefix`
    bool prefix = false;
  };
  testkit::ScriptedResponse cut = Stream({Chunk(R"([{"text":"partial"}])")});
  cut.cut = true;
  const std::vector<Case> cases = {
      {"refused", Answer(400, R"({"error":{"code":400}})"),
       R"(provider request failed (HTTP 400): {"error":{"code":400}})"},
      {"error in the stream",
       Stream({Chunk(R"([{"text":"a"}])"),
               testkit::SseEvent(
                   R"({"error":{"code":500,"message":"Internal","status":"INTERNAL"}})")}),
       "Gemini stream error (INTERNAL 500): Internal"},
      {"event that is not JSON", Stream({testkit::SseEvent("{oops")}),
       "decode Gemini stream chunk: not valid JSON"},
      {"connection cut mid-stream", cut, "Gemini stream failed: ", true},
      {"thinking only", Stream({Chunk(R"([{"text":"hmm","thought":true}])")}),
       "empty response from Gemini"},
      {"blocked prompt",
       Stream({testkit::SseEvent(R"({"promptFeedback":{"blockReason":"SAFETY"}})")}),
       "empty response from Gemini"},
  };
  std::unique_ptr<GeminiProvider> provider = KeyProvider();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Route("POST", std::string(kStreamPath), {c.response});
    entities::LLMConversation conversation = Conversation();
    const auto earlier = std::make_shared<entities::LLMResponse>();
    conversation.Response = earlier;
    base::Result<void> result = provider->HandleGeminiRequestWithStreaming(
        base::Context(), {}, conversation, nullptr, nullptr, nullptr, nullptr);
    ASSERT_FALSE(result);
    if (c.prefix) {
      EXPECT_TRUE(result.error().message().starts_with(c.error)) << result.error().message();
    } else {
      EXPECT_EQ(result.error().message(), c.error);
    }
    EXPECT_EQ(conversation.Response, earlier);
    EXPECT_EQ(conversation.Cost, nullptr);
  }

  // No settings, no credentials.
  entities::LLMConversation conversation = Conversation();
  conversation.Model->GeminiMetadata = nullptr;
  base::Result<void> result = provider->HandleGeminiRequestWithStreaming(
      base::Context(), {}, conversation, nullptr, nullptr, nullptr, nullptr);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "invalid Gemini request: missing conversation, prompt, model, or Gemini metadata");
  conversation = Conversation();
  result = NewGeminiProvider(nullptr, "token-only", "", false)
               ->HandleGeminiRequestWithStreaming(base::Context(), {}, conversation, nullptr,
                                                  nullptr, nullptr, nullptr);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "Gemini API key is required");
}

TEST_F(GeminiProviderTest, CloudCodeStreamsWithTheSignIn) {
  server_.Route(
      "POST", std::string(kCloudCodePath),
      {Stream(
          {testkit::SseEvent(
               R"({"response":{"candidates":[{"content":{"role":"model","parts":[{"text":"plan","thought":true},{"text":"A"}]}}]}})"),
           testkit::SseEvent("[DONE]"),
           testkit::SseEvent(
               R"([{"response":{"candidates":[{"content":{"parts":[{"text":"B"}]}}]}},{"candidates":[{"content":{"parts":[{"text":"C"}]},"finishReason":"STOP"}]}])"),
           testkit::SseEvent("{malformed"),
           testkit::SseEvent(
               R"({"response":{"usageMetadata":{"promptTokenCount":1000,"candidatesTokenCount":50,"thoughtsTokenCount":50,"cachedContentTokenCount":200}}})")})});
  // Both configured: the sign-in route is taken.
  std::unique_ptr<GeminiProvider> provider = SignInProvider(/*with_key=*/true);
  Deltas deltas;
  entities::LLMConversation conversation = Conversation();
  conversation.Model->GeminiMetadata->TopP = 0.9F;
  conversation.Model->GeminiMetadata->ThinkingLevel = "low";
  base::Result<void> result = provider->HandleGeminiRequestWithStreaming(
      base::Context(), History(4), conversation, nullptr, deltas.callback(), nullptr, nullptr);
  ASSERT_TRUE(result) << result.error().message();

  EXPECT_EQ(deltas.seen, (std::vector<std::string>{"thinking:plan", "text:A", "text:B", "text:C"}));
  EXPECT_EQ(conversation.Response->Response, "ABC");
  EXPECT_EQ(conversation.Response->Thinking, "plan");
  EXPECT_EQ(conversation.Response->FormatType, "CODE");
  EXPECT_EQ(conversation.Response->Language, "xml");
  // Cached tokens always count on this route.
  EXPECT_EQ(conversation.Cost->InputTokens, 1000);
  EXPECT_EQ(conversation.Cost->OutputTokens, 100);
  EXPECT_EQ(conversation.Cost->CacheReadInputTokens, 200);
  EXPECT_FLOAT_EQ(conversation.Cost->InputCostUSD, 0.0008F + 0.00005F);

  const std::vector<testkit::FakeProviderServer::Exchange> traffic = server_.Traffic();
  ASSERT_EQ(traffic.size(), 1u);
  EXPECT_EQ(traffic[0].target, std::string(kCloudCodePath) + "?alt=sse");
  EXPECT_EQ(Header(traffic[0], "authorization"), "Bearer ya29.token");
  EXPECT_EQ(Header(traffic[0], "content-type"), "application/json");
  EXPECT_EQ(Header(traffic[0], "accept"), "text/event-stream");
  EXPECT_EQ(Header(traffic[0], "user-agent"), "google-cloud-sdk vscode_cloudshelleditor/0.1");
  EXPECT_EQ(Header(traffic[0], "x-goog-api-client"), "gl-node/22.17.0");
  EXPECT_EQ(
      Header(traffic[0], "client-metadata"),
      R"({"ideType":"IDE_UNSPECIFIED","platform":"PLATFORM_UNSPECIFIED","pluginType":"GEMINI"})");
  EXPECT_EQ(Header(traffic[0], "x-goog-api-key"), "<none>");
  nlohmann::json body = nlohmann::json::parse(traffic[0].body);
  EXPECT_EQ(body["project"], "my-project");
  EXPECT_EQ(body["model"], "gemini-test");
  EXPECT_EQ(body["userAgent"], "zevo-zivor");
  EXPECT_TRUE(body["requestId"].get<std::string>().starts_with("zeru-"));
  EXPECT_GT(body["requestId"].get<std::string>().size(), 20u);
  EXPECT_EQ(body["request"]["contents"].size(), 5u);
  EXPECT_EQ(body["request"]["contents"][1]["role"], "model");
  EXPECT_EQ(body["request"]["systemInstruction"].dump(),
            R"({"parts":[{"text":"Be brief."}],"role":"user"})");
  EXPECT_EQ(
      body["request"]["generationConfig"].dump(),
      R"({"temperature":0.7,"thinkingConfig":{"includeThoughts":true,"thinkingLevel":"LOW"},"topP":0.9})");

  // No thinking level, no top-p: neither is sent.
  conversation = Conversation();
  result = provider->HandleGeminiRequestWithStreaming(base::Context(), {}, conversation, nullptr,
                                                      nullptr, nullptr, nullptr);
  ASSERT_TRUE(result);
  body = nlohmann::json::parse(server_.Traffic().back().body);
  EXPECT_EQ(body["request"]["generationConfig"].dump(), R"({"temperature":0.7})");
}

TEST_F(GeminiProviderTest, CloudCodeFailures) {
  std::unique_ptr<GeminiProvider> provider = SignInProvider();
  // An error page of 20 KB: only its first 8,192 bytes, trimmed.
  const std::string page = "  " + std::string(20'000, 'e');
  server_.Route("POST", std::string(kCloudCodePath), {Answer(403, page)});
  entities::LLMConversation conversation = Conversation();
  base::Result<void> result = provider->HandleGeminiRequestWithStreaming(
      base::Context(), {}, conversation, nullptr, nullptr, nullptr, nullptr);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "Gemini Cloud Code Assist request failed: HTTP 403: " + std::string(8190, 'e'));

  server_.Route(
      "POST", std::string(kCloudCodePath),
      {Stream({testkit::SseEvent(
          R"({"response":{"candidates":[{"content":{"parts":[{"text":"x","thought":true}]}}]}})")})});
  result = provider->HandleGeminiRequestWithStreaming(base::Context(), {}, conversation, nullptr,
                                                      nullptr, nullptr, nullptr);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "empty response from Gemini Cloud Code Assist");

  // An image model is refused before anything is sent, also when a key is configured too.
  const std::size_t sent = server_.Traffic().size();
  conversation = Conversation(/*image_model=*/true);
  result = SignInProvider(/*with_key=*/true)
               ->HandleGeminiRequestWithStreaming(base::Context(), {}, conversation, nullptr,
                                                  nullptr, nullptr, &media_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "Gemini OAuth via Cloud Code Assist does not support image generation models; use a "
            "Gemini API key");
  EXPECT_EQ(server_.Traffic().size(), sent);
  EXPECT_EQ(conversation.Response, nullptr);
  EXPECT_EQ(conversation.Cost, nullptr);
}

TEST_F(GeminiProviderTest, ModelsAreListedAcrossPages) {
  testkit::ScriptedResponse first = Answer(
      200,
      R"({"models":[{"name":"models/gemini-a","displayName":"A","description":"first",)"
      R"("inputTokenLimit":1048576,"outputTokenLimit":65536,)"
      R"("supportedGenerationMethods":["generateContent","countTokens"]}],"nextPageToken":"p 2"})");
  testkit::ScriptedResponse second = Answer(200, R"({"models":[{"name":"models/gemini-b"}]})");
  server_.Route("GET", "/v1beta/models", {first, second});
  base::Result<std::vector<GeminiModel>> models = KeyProvider()->GetModels(base::Context());
  ASSERT_TRUE(models) << models.error().message();
  ASSERT_EQ(models->size(), 2u);
  EXPECT_EQ((*models)[0].Name, "models/gemini-a");
  EXPECT_EQ((*models)[0].DisplayName, "A");
  EXPECT_EQ((*models)[0].InputTokenLimit, 1048576);
  EXPECT_EQ((*models)[0].OutputTokenLimit, 65536);
  EXPECT_EQ((*models)[0].SupportedActions,
            (std::vector<std::string>{"generateContent", "countTokens"}));
  EXPECT_EQ((*models)[1].Name, "models/gemini-b");
  base::Result<std::string> json = entities::json::Marshal((*models)[0]);
  ASSERT_TRUE(json);
  EXPECT_EQ(nlohmann::json::parse(*json).dump(),
            R"({"description":"first","display_name":"A","input_token_limit":1048576,)"
            R"("name":"models/gemini-a","output_token_limit":65536,)"
            R"("supported_actions":["generateContent","countTokens"]})");
  const std::vector<testkit::FakeProviderServer::Exchange> traffic = server_.Traffic();
  ASSERT_EQ(traffic.size(), 2u);
  EXPECT_EQ(traffic[0].target, "/v1beta/models?pageSize=1000");
  EXPECT_EQ(traffic[1].target, "/v1beta/models?pageSize=1000&pageToken=p+2");
  EXPECT_EQ(Header(traffic[1], "x-goog-api-key"), "AIza-test");

  // A page that cannot be read drops what was collected; a listing that never ends stops.
  server_.Route("GET", "/v1beta/models", {first, Answer(403, "denied")});
  models = KeyProvider()->GetModels(base::Context());
  ASSERT_FALSE(models);
  EXPECT_EQ(models.error().message(),
            "failed to iterate Gemini models: provider request failed (HTTP 403): denied");
  server_.Route("GET", "/v1beta/models", {first});
  models = KeyProvider()->GetModels(base::Context());
  ASSERT_FALSE(models);
  EXPECT_EQ(models.error().message(),
            "failed to iterate Gemini models: the listing did not end after 100 pages");

  models = SignInProvider()->GetModels(base::Context());
  ASSERT_FALSE(models);
  EXPECT_EQ(models.error().message(), "Gemini model listing requires a Gemini API key");
}

}  // namespace
}  // namespace providers

#include "virir/internal/agents/llms/providers/openrouter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "documents/v1/documents_api.pb.h"
#include "testkit/fake_api_server.h"
#include "testkit/fake_provider_server.h"
#include "testkit/scoped_env.h"
#include "virir/internal/agents/llms/providers/openrouter_stream.h"
#include "virir/internal/agents/llms/providers/tests/key_client_fixture.h"
#include "virir/internal/media/resolver.h"
#include "virir/internal/media/tests/media_server.h"
#include "virir/internal/networking/zeru/documents_service.h"

namespace providers {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::Content;
using testing::Message;
using testkit::ScriptedResponse;
using testkit::SseEvent;
using testkit::TimedPiece;

constexpr std::string_view kPath = "/api/v1/chat/completions";

ScriptedResponse Events(std::vector<TimedPiece> pieces) {
  ScriptedResponse response;
  response.headers = {{"Content-Type", "text/event-stream"}};
  response.pieces = std::move(pieces);
  return response;
}

// One chunk event with a choice per delta.
TimedPiece Chunk(std::vector<Json> deltas, Json usage = nullptr) {
  Json chunk = {{"id", "gen-1"}, {"object", "chat.completion.chunk"}, {"choices", Json::array()}};
  int index = 0;
  for (Json& delta : deltas) {
    chunk["choices"].push_back({{"index", index++}, {"delta", std::move(delta)}});
  }
  if (!usage.is_null()) chunk["usage"] = std::move(usage);
  return {SseEvent(chunk.dump())};
}

TimedPiece Done() { return {SseEvent("[DONE]")}; }

entities::Ref<entities::ModelPriceRate> Rate(std::int64_t nano) {
  return std::make_shared<entities::ModelPriceRate>(entities::ModelPriceRate{nano, 1'000'000});
}

entities::Ref<entities::AttachmentPart> Attachment(entities::ContentKind kind, std::string mime) {
  auto attachment = std::make_shared<entities::AttachmentPart>();
  attachment->Kind = kind;
  attachment->MimeType = std::move(mime);
  return attachment;
}

// "openai/gpt-5" at $2 / M input and $8 / M output tokens.
entities::LLMConversation Conversation() {
  entities::LLMConversation conversation;
  conversation.Prompt = std::make_shared<entities::LLMPrompt>();
  conversation.Prompt->Prompt = "hi";
  conversation.Model = std::make_shared<entities::LLMModel>();
  conversation.Model->OpenRouterMetadata = std::make_shared<entities::OpenRouterModelMetadata>();
  conversation.Model->OpenRouterMetadata->RawModelName = "openai/gpt-5";
  auto model = std::make_shared<entities::Model>();
  model->RawModelName = "gpt-5";
  model->Pricing = std::make_shared<entities::ModelPricing>();
  entities::ModelTokenPriceTier tier;
  tier.Input = Rate(2'000'000'000);
  tier.Output = Rate(8'000'000'000);
  model->Pricing->TokenTiers.push_back(tier);
  conversation.Model->Model = model;
  return conversation;
}

class OpenRouterProviderTest : public ::testing::Test {
 protected:
  void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }

  base::Result<void> Send(entities::LLMConversation& conversation,
                          const std::vector<entities::ChatMessage>& history = {},
                          const base::Context& ctx = base::Context(),
                          zeru::DocumentsService* documents = nullptr,
                          media::Resolver* resolver = nullptr) {
    deltas_.clear();
    return provider_->HandleOpenRouterRequest(
        ctx, history, conversation, documents,
        [this](const StreamDelta& delta) {
          deltas_.push_back(std::to_string(static_cast<int>(delta.Type)) + ":" + delta.Text);
        },
        resolver);
  }

  std::vector<testkit::FakeProviderServer::Exchange> Posts() const {
    std::vector<testkit::FakeProviderServer::Exchange> posts;
    for (auto& exchange : server_.Traffic()) {
      if (exchange.method == "POST") posts.push_back(exchange);
    }
    return posts;
  }

  static std::string Header(const testkit::FakeProviderServer::Exchange& exchange,
                            const std::string& name) {
    const auto found = exchange.headers.find(name);
    return found == exchange.headers.end() ? "<none>" : found->second;
  }

  testkit::FakeProviderServer server_;
  // The address as a user may set it, with white space and a trailing "/".
  testkit::ScopedEnv base_url_{"OPENROUTER_BASE_URL",
                               (" " + server_.Url("/api/v1") + "/ ").c_str()};
  std::unique_ptr<OpenRouterProvider> provider_ = NewOpenRouterProvider("sk-or-test");
  std::vector<std::string> deltas_;
  // 200 s of the context's clock pass in one real second: the 120 s limit is 600 ms, room
  // enough for a loaded machine to deliver what the server sends without a pause.
  base::Context scaled_{std::make_shared<base::ScaledClock>(200.0)};
};

TEST_F(OpenRouterProviderTest, StreamsTextAndReasoningAndPricesTheUsage) {
  server_.Route(
      "POST", std::string(kPath),
      {Events({{": OPENROUTER PROCESSING\n\n"},
               Chunk({{{"role", "assistant"}, {"content", ""}, {"reasoning", "Think"}}}),
               Chunk({{{"content", "Hel"}, {"reasoning", nullptr}},
                      {{"content", nullptr}, {"reasoning", "ing"}}}),
               Chunk({{{"content", "lo"}}}, {{"prompt_tokens", 1}, {"completion_tokens", 1}}),
               Chunk({}, {{"prompt_tokens", 1000}, {"completion_tokens", 50}}),
               Done(),
               // Nothing after the end marker is read.
               Chunk({{{"content", "ignored"}}})})});
  auto conversation = Conversation();
  auto sent = Send(conversation);
  ASSERT_TRUE(sent) << sent.error().message();

  EXPECT_EQ(deltas_, (std::vector<std::string>{"1:Think", "0:Hel", "1:ing", "0:lo"}));
  ASSERT_TRUE(conversation.Response);
  EXPECT_EQ(conversation.Response->Response, "Hello");
  EXPECT_EQ(conversation.Response->Thinking, "Thinking");
  ASSERT_TRUE(conversation.Cost);
  const entities::LLMCost& cost = *conversation.Cost;
  EXPECT_EQ(cost.InputTokens, 1000);
  EXPECT_EQ(cost.OutputTokens, 50);
  EXPECT_FLOAT_EQ(cost.InputCostUSD, 0.002F);
  EXPECT_FLOAT_EQ(cost.OutputCostUSD, 0.0004F);
  EXPECT_FLOAT_EQ(cost.TotalCostUSD, 0.0024F);
  EXPECT_EQ(cost.CacheReadInputTokens, 0);
  EXPECT_EQ(cost.EstimateStatus, "estimated");
  ASSERT_EQ(cost.LineItems.size(), 2u);
  EXPECT_EQ(cost.LineItems[0].SKU, "model.input");
  EXPECT_EQ(cost.LineItems[0].CostNanoUSD, 2'000'000);
  EXPECT_EQ(cost.LineItems[1].SKU, "model.output");
  EXPECT_EQ(cost.LineItems[1].BillingModel, "openai/gpt-5");

  const auto posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].target, kPath);
  EXPECT_EQ(Header(posts[0], "authorization"), "Bearer sk-or-test");
  EXPECT_EQ(Header(posts[0], "x-title"), "Direri");
  EXPECT_EQ(Header(posts[0], "accept"), "text/event-stream");
  EXPECT_EQ(Header(posts[0], "content-type"), "application/json");

  // A stream without usage costs nothing and counts no tokens.
  server_.Route("POST", std::string(kPath), {Events({Chunk({{{"content", "ok"}}}), Done()})});
  sent = Send(conversation);
  ASSERT_TRUE(sent) << sent.error().message();
  EXPECT_EQ(conversation.Response->Response, "ok");
  EXPECT_EQ(conversation.Cost->InputTokens, 0);
  EXPECT_EQ(conversation.Cost->TotalCostUSD, 0);
  EXPECT_TRUE(conversation.Cost->LineItems.empty());
}

TEST_F(OpenRouterProviderTest, RequestBodies) {
  server_.Route("POST", std::string(kPath), {Events({Chunk({{{"content", "ok"}}}), Done()})});
  const auto settings = [](float temperature, float top_p, std::string effort) {
    auto metadata = std::make_shared<entities::OpenRouterModelMetadata>();
    metadata->RawModelName = "anthropic/claude-sonnet-4";
    metadata->Temperature = temperature;
    metadata->TopP = top_p;
    metadata->ReasoningEffort = std::move(effort);
    return metadata;
  };
  const struct {
    std::string name;
    entities::Ref<entities::OpenRouterModelMetadata> metadata;
    Json expected;  // the body without "messages"
  } cases[] = {
      {"temperature and top-p 0 are left out",
       settings(0, 0, ""),
       {{"model", "anthropic/claude-sonnet-4"}, {"stream", true}}},
      {"settings widened from single precision, the effort as stored",
       settings(0.7F, 0.95F, "xhigh"),
       {{"model", "anthropic/claude-sonnet-4"},
        {"stream", true},
        {"temperature", static_cast<double>(0.7F)},
        {"top_p", static_cast<double>(0.95F)},
        {"reasoning", {{"effort", "xhigh"}}}}},
  };
  for (const auto& c : cases) {
    auto conversation = Conversation();
    conversation.Model->OpenRouterMetadata = c.metadata;
    ASSERT_TRUE(Send(conversation)) << c.name;
    Json body = Json::parse(Posts().back().body);
    EXPECT_EQ(body["messages"], Json::parse(R"([{"role":"user","content":"hi"}])")) << c.name;
    body.erase("messages");
    EXPECT_EQ(body, c.expected) << c.name;
  }
  EXPECT_NE(Posts().back().body.find(R"("temperature":0.699999988079071)"), std::string::npos)
      << Posts().back().body;
}

TEST_F(OpenRouterProviderTest, MessagesWithSystemPromptHistoryAndAttachments) {
  server_.Route("POST", std::string(kPath), {Events({Chunk({{{"content", "ok"}}}), Done()})});
  media::testing::MediaServer media;
  media.Serve("img-1", "png!", "image/webp");
  media::Resolver resolver(&media.Service());

  auto inline_image = Attachment(entities::ContentKind::kImage, "image/jpeg");
  inline_image->InlineData = std::make_shared<entities::InlineData>();
  inline_image->InlineData->Data = {'a', 'b', 'c'};
  auto linked_pdf = Attachment(entities::ContentKind::kFile, "application/pdf");
  linked_pdf->URL = "https://example.com/report.pdf";
  linked_pdf->Filename = "  report.pdf ";
  auto inline_pdf = Attachment(entities::ContentKind::kFile, "application/pdf");
  inline_pdf->InlineData = std::make_shared<entities::InlineData>();
  inline_pdf->InlineData->Data = {'%', 'P', 'D', 'F'};
  auto stored_image = Attachment(entities::ContentKind::kImage, "image/png");
  stored_image->MediaID = "img-1";
  auto unknown_media = Attachment(entities::ContentKind::kImage, "image/png");
  unknown_media->MediaID = "gone";

  const std::vector<entities::ChatMessage> history = {
      Message("user", "look", Content({inline_image})), Message("virir", "a cat"),
      Message("tool", "dropped"), Message("user", "and these?")};
  auto conversation = Conversation();
  conversation.Prompt->SystemPromptContent = "Be brief.";
  conversation.Prompt->MultimodalContent =
      Content({linked_pdf, inline_pdf, stored_image, unknown_media});
  ASSERT_TRUE(Send(conversation, history, base::Context(), nullptr, &resolver));

  const Json expected = Json::parse(R"([
    {"role": "system", "content": "Be brief."},
    {"role": "user", "content": [
      {"type": "text", "text": "look"},
      {"type": "image_url", "image_url": {"url": "data:image/jpeg;base64,YWJj"}}]},
    {"role": "assistant", "content": "a cat"},
    {"role": "user", "content": "and these?"},
    {"role": "user", "content": [
      {"type": "text", "text": "hi"},
      {"type": "file", "file": {"filename": "report.pdf",
                                "file_data": "https://example.com/report.pdf"}},
      {"type": "file", "file": {"filename": "attachment.pdf",
                                "file_data": "data:application/pdf;base64,JVBERg=="}},
      {"type": "image_url", "image_url": {"url": "data:image/webp;base64,cG5nIQ=="}}]}
  ])");
  EXPECT_EQ(Json::parse(Posts().back().body)["messages"], expected);
}

TEST_F(OpenRouterProviderTest, TheSystemPromptFromItsDocument) {
  server_.Route("POST", std::string(kPath), {Events({Chunk({{{"content", "ok"}}}), Done()})});
  testkit::FakeApiServer api;
  api.Handle("/documents.v1.DocumentsAPI/GetDocument", [](const google::protobuf::Message& request,
                                                          google::protobuf::Message& response) {
    const auto& get = static_cast<const documents::v1::GetDocumentRequest&>(request);
    if (get.document_id() != "doc-1") {
      return grpc::Status(grpc::StatusCode::NOT_FOUND, "no such document");
    }
    static_cast<documents::v1::GetDocumentResponse&>(response).mutable_document()->set_content(
        "From the document.");
    return grpc::Status::OK;
  });
  zeru::DocumentsService documents(api.Connect(), std::make_shared<zeru::AccessToken>(
                                                      std::string(testkit::FakeApiServer::kToken)));

  for (const auto& [id, messages] : std::vector<std::pair<std::string, std::string>>{
           {"doc-1", R"([{"role":"system","content":"From the document."},)"
                     R"({"role":"user","content":"hi"}])"},
           // A failed fetch: the request goes on without a system message.
           {"doc-2", R"([{"role":"user","content":"hi"}])"}}) {
    auto conversation = Conversation();
    conversation.Prompt->SystemPromptDocumentID = id;
    ASSERT_TRUE(Send(conversation, {}, base::Context(), &documents)) << id;
    EXPECT_EQ(Json::parse(Posts().back().body)["messages"], Json::parse(messages)) << id;
  }
}

TEST_F(OpenRouterProviderTest, Failures) {
  ScriptedResponse refused;
  refused.status = 401;
  refused.headers = {{"Content-Type", "application/json"}};
  refused.pieces = {{R"({"error":{"code":401,"message":"No auth credentials found"}})"}};
  refused.chunked = false;
  ScriptedResponse plain;
  plain.headers = {{"Content-Type", "application/json"}};
  plain.pieces = {{R"({"choices":[{"message":{"content":"whole"}}]})"}};
  plain.chunked = false;
  ScriptedResponse cut = Events({Chunk({{{"content", "par"}}})});
  cut.cut = true;

  const struct {
    std::string name;
    std::vector<ScriptedResponse> answers;
    std::function<void(entities::LLMConversation&)> change;
    std::string error;  // the whole text, or its start when it ends with "…"
  } cases[] = {
      {"no OpenRouter settings",
       {},
       [](auto& c) { c.Model->OpenRouterMetadata = nullptr; },
       "OpenRouter model metadata is required"},
      {"no prompt",
       {},
       [](auto& c) { c.Prompt = nullptr; },
       "OpenRouter conversation has no prompt"},
      {"a temperature that is not a number",
       {},
       [](auto& c) {
         c.Model->OpenRouterMetadata->Temperature = std::numeric_limits<float>::infinity();
       },
       "OpenRouter chat completion failed: unsupported value: +Inf"},
      {"a refused request",
       {refused},
       nullptr,
       R"(OpenRouter chat completion failed: provider request failed (HTTP 401): )"
       R"({"error":{"code":401,"message":"No auth credentials found"}})"},
      {"an answer that is not a stream",
       {plain},
       nullptr,
       "OpenRouter returned a non-streaming response"},
      {"an error chunk after some text",
       {Events({Chunk({{{"content", "Hel"}}}),
                {SseEvent(R"({"error":{"code":502,"message":"Upstream failed"}})")}})},
       nullptr,
       "OpenRouter error 502: Upstream failed"},
      {"a mid-stream error with a text code",
       {Events({Chunk({{{"content", "Hel"}}}),
                {SseEvent(R"({"id":"gen-1","error":{"code":"server_error","message":)"
                          R"("Provider disconnected unexpectedly"},"choices":[{"index":0,)"
                          R"("delta":{"content":""},"finish_reason":"error"}]})")}})},
       nullptr,
       "OpenRouter error server_error: Provider disconnected unexpectedly"},
      {"a chunk that is not JSON",
       {Events({{SseEvent("{\"choices\": [")}})},
       nullptr,
       "OpenRouter stream failed: decode OpenRouter chunk: parse error…"},
      {"a cut connection", {cut}, nullptr, "OpenRouter stream failed: …"},
  };
  for (const auto& c : cases) {
    if (!c.answers.empty()) server_.Route("POST", std::string(kPath), c.answers);
    auto conversation = Conversation();
    conversation.Response = std::make_shared<entities::LLMResponse>();
    conversation.Response->Response = "earlier";
    if (c.change) c.change(conversation);
    auto sent = Send(conversation);
    ASSERT_FALSE(sent) << c.name;
    if (c.error.ends_with("…")) {
      const std::string start = c.error.substr(0, c.error.size() - std::string("…").size());
      EXPECT_EQ(sent.error().message().rfind(start, 0), 0u)
          << c.name << ": " << sent.error().message();
    } else {
      EXPECT_EQ(sent.error().message(), c.error) << c.name;
    }
    // The streamed text is not stored; the conversation keeps what it had.
    ASSERT_TRUE(conversation.Response) << c.name;
    EXPECT_EQ(conversation.Response->Response, "earlier") << c.name;
    EXPECT_FALSE(conversation.Cost) << c.name;
  }
}

TEST_F(OpenRouterProviderTest, AStalledStreamEndsAfterTwoMinutesOfSilence) {
  ScriptedResponse stalled = Events({Chunk({{{"content", "Hel"}}})});
  stalled.hang = true;
  server_.Route("POST", std::string(kPath), {stalled});
  auto conversation = Conversation();
  auto sent = Send(conversation, {}, scaled_);
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().Is(kOpenRouterIdleTimeout));
  EXPECT_EQ(sent.error().message(),
            "OpenRouter stream failed: OpenRouter stopped answering: nothing received for 2m0s");
  EXPECT_EQ(deltas_, std::vector<std::string>{"0:Hel"});

  // Keep-alive comments 40 s apart for 160 s hold the stream open.
  std::vector<TimedPiece> slow;
  for (int i = 0; i < 4; ++i) slow.push_back({": OPENROUTER PROCESSING\n\n", 200ms});
  slow.push_back(Chunk({{{"content", "done"}}}));
  slow.push_back(Done());
  server_.Route("POST", std::string(kPath), {Events(slow)});
  sent = Send(conversation, {}, scaled_);
  ASSERT_TRUE(sent) << sent.error().message();
  EXPECT_EQ(conversation.Response->Response, "done");
}

}  // namespace
}  // namespace providers

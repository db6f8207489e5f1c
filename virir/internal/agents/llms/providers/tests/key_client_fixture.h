#pragma once

// What the HTTP clients' tests share: a scripted vendor on loopback whose address the
// client's base-address setting points at, a priced catalogue model, a fast context, and
// readers of what the vendor received.

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/context.h"
#include "testkit/fake_provider_server.h"
#include "testkit/scoped_env.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/model.h"

namespace providers::testing {

using std::chrono_literals::operator""ms;
using Deltas = std::vector<std::pair<StreamDeltaType, std::string>>;

// Input $1/M tokens, cached input $0.10/M, output $2/M.
inline entities::Ref<entities::Model> PricedModel(std::string raw_name) {
  auto model = std::make_shared<entities::Model>();
  model->RawModelName = std::move(raw_name);
  model->Pricing = std::make_shared<entities::ModelPricing>();
  entities::ModelTokenPriceTier tier;
  tier.Input = std::make_shared<entities::ModelPriceRate>(
      entities::ModelPriceRate{1'000'000'000, 1'000'000});
  tier.CachedInput =
      std::make_shared<entities::ModelPriceRate>(entities::ModelPriceRate{100'000'000, 1'000'000});
  tier.Output = std::make_shared<entities::ModelPriceRate>(
      entities::ModelPriceRate{2'000'000'000, 1'000'000});
  model->Pricing->TokenTiers.push_back(tier);
  return model;
}

// A conversation with a prompt and a system prompt, the priced catalogue model, and the
// settings record of one vendor in `field`.
template <typename Metadata>
entities::LLMConversation Conversation(entities::Ref<Metadata> entities::ModelMetadataRefs::*field,
                                       std::string raw_name) {
  entities::LLMConversation conversation;
  conversation.Prompt = std::make_shared<entities::LLMPrompt>();
  conversation.Prompt->Prompt = "What now?";
  conversation.Prompt->SystemPromptContent = "Be brief.";
  conversation.Model = std::make_shared<entities::LLMModel>();
  auto metadata = std::make_shared<Metadata>();
  metadata->RawModelName = raw_name;
  conversation.Model.get()->*field = metadata;
  conversation.Model->Model = PricedModel(raw_name);
  return conversation;
}

inline entities::ChatMessage Message(std::string role, std::string content,
                                     entities::Ref<entities::MultimodalContent> multimodal = {}) {
  entities::ChatMessage message;
  message.Role = std::move(role);
  message.Content = std::move(content);
  message.MultimodalContent = std::move(multimodal);
  return message;
}

inline entities::Ref<entities::AttachmentPart> Image(std::string url, std::string media_id = {},
                                                     std::string inline_bytes = {},
                                                     std::string mime = "image/jpeg") {
  auto attachment = std::make_shared<entities::AttachmentPart>();
  attachment->Kind = entities::ContentKind::kImage;
  attachment->URL = std::move(url);
  attachment->MediaID = std::move(media_id);
  attachment->MimeType = std::move(mime);
  if (!inline_bytes.empty()) {
    attachment->InlineData = std::make_shared<entities::InlineData>();
    attachment->InlineData->Data.assign(inline_bytes.begin(), inline_bytes.end());
  }
  return attachment;
}

inline entities::Ref<entities::AttachmentPart> PDF(std::string url) {
  auto attachment = std::make_shared<entities::AttachmentPart>();
  attachment->Kind = entities::ContentKind::kFile;
  attachment->MimeType = "application/pdf";
  attachment->URL = std::move(url);
  return attachment;
}

inline entities::Ref<entities::MultimodalContent> Content(
    std::vector<entities::Ref<entities::AttachmentPart>> attachments) {
  auto content = std::make_shared<entities::MultimodalContent>();
  for (auto& attachment : attachments) {
    auto part = std::make_shared<entities::ContentPart>();
    part->Attachment = std::move(attachment);
    content->Parts.push_back(std::move(part));
  }
  return content;
}

// One whole JSON answer.
inline testkit::ScriptedResponse JSONReply(std::string body, unsigned status = 200) {
  testkit::ScriptedResponse response;
  response.status = status;
  response.headers = {{"Content-Type", "application/json"}};
  response.pieces = {testkit::TimedPiece{std::move(body)}};
  response.chunked = false;
  return response;
}

// An event stream of these lines, each sent as it is (line feeds included) after a short pause.
inline testkit::ScriptedResponse StreamReply(std::vector<std::string> pieces) {
  testkit::ScriptedResponse response;
  response.headers = {{"Content-Type", "text/event-stream"}};
  for (std::string& piece : pieces) {
    response.pieces.push_back(testkit::TimedPiece{std::move(piece), 2ms});
  }
  return response;
}

// The vendor on loopback with the client's base-address setting pointing at it.
class KeyClientTest : public ::testing::Test {
 protected:
  explicit KeyClientTest(const char* base_url_variable)
      : env_(base_url_variable, (server_.Url() + "/").c_str()) {}

  // A context on a clock 20 times faster than real time: the retries' pauses (0.5 s, then 1 s)
  // take 75 ms, while the time limits (30 s and more) stay far from a loaded machine's delays.
  static base::Context FastContext() {
    return base::Context(std::make_shared<base::ScaledClock>(20));
  }

  DeltaCallback Collect() {
    return [this](const StreamDelta& delta) { deltas_.emplace_back(delta.Type, delta.Text); };
  }

  // The only request so far, its header (lower-case name) and its body as JSON.
  testkit::FakeProviderServer::Exchange OnlyRequest() const {
    const auto traffic = server_.Traffic();
    EXPECT_EQ(traffic.size(), 1u);
    return traffic.empty() ? testkit::FakeProviderServer::Exchange{} : traffic.back();
  }
  static std::string Header(const testkit::FakeProviderServer::Exchange& exchange,
                            const std::string& name) {
    const auto found = exchange.headers.find(name);
    return found == exchange.headers.end() ? "<none>" : found->second;
  }
  nlohmann::json RequestBody() const { return nlohmann::json::parse(OnlyRequest().body); }

  testkit::FakeProviderServer server_;
  testkit::ScopedEnv env_;
  Deltas deltas_;
};

}  // namespace providers::testing

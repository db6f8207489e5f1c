#include "virir/internal/agents/llms/providers/openai.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <shared_mutex>

#include <fmt/format.h>

#include "base/go_format.h"
#include "base/text.h"
#include "virir/core/log/standard.h"
#include "virir/internal/agents/llms/providers/costs.h"
#include "virir/internal/agents/llms/providers/openai_citations.h"
#include "virir/internal/agents/llms/providers/openai_images.h"
#include "virir/internal/agents/llms/providers/openai_request.h"
#include "virir/internal/agents/llms/providers/openai_responses.h"
#include "virir/internal/agents/llms/providers/openai_stream.h"
#include "virir/internal/agents/llms/providers/openai_websocket.h"
#include "virir/internal/agents/llms/providers/openai_wire_names.h"
#include "virir/internal/agents/llms/providers/wire_names.h"
#include "virir/internal/entities/time.h"
#include "virir/internal/networking/zeru/documents_service.h"

namespace providers {
namespace {

// A subscription token is renewed when it expires within this span.
constexpr std::chrono::seconds kSubscriptionRefreshMargin{120};

constexpr std::string_view kSubscriptionNotConnected =
    "ChatGPT subscription is not connected; connect it in direri on your Mac";
constexpr std::string_view kKeyNotConfigured =
    "OpenAI API key is not configured; set it up in direri on your Mac";
constexpr std::string_view kSubscriptionExpired =
    "ChatGPT connection has expired and could not be refreshed; reconnect ChatGPT in direri on "
    "your Mac";

// What the main provider and its twin share: the base address and the default header fields.
struct openAIEndpoint {
  std::string base_url;
  HeaderSet default_headers;
};

std::int64_t CountItems(const std::vector<std::string>& items, std::string_view type) {
  std::int64_t count = 0;
  for (const std::string& text : items) {
    const auto decoded = decodeOpenAIEventJSON(text);
    if (!decoded || !decoded->is_object()) continue;
    const nlohmann::json& item = *decoded;
    const auto found = item.find("type");
    if (found != item.end() && found->is_string() && found->get<std::string>() == type) ++count;
  }
  return count;
}

base::Result<std::string> Encode(const nlohmann::json& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception& error) {
    return base::Fail(error.what());
  }
}

class openAIClient final : public OpenAIProvider {
 public:
  openAIClient(std::string key, std::shared_ptr<const openAIEndpoint> endpoint,
               bool is_subscription, std::string expires_at, RefreshSubscriptionFunc refresh,
               std::unique_ptr<openAIClient> subscription)
      : subscription_(std::move(subscription)),
        is_subscription_(is_subscription),
        refresh_subscription_(std::move(refresh)),
        subscription_expires_at_(std::move(expires_at)),
        endpoint_(std::move(endpoint)),
        key_(std::move(key)) {}

  ~openAIClient() override { Close(); }

  base::Result<void> HandleOpenAIRequestWithStreaming(
      const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
      entities::LLMConversation& conversation, zeru::DocumentsService* documents,
      const DeltaCallback& on_delta, media::Resolver* resolver, zeru::MediaService* media,
      const RegisterTemporaryPathFunc& register_temporary_path) override {
    if (UsesSubscription(conversation) && !is_subscription_) {
      if (!subscription_) return base::Fail(std::string(kSubscriptionNotConnected));
      return subscription_->HandleOpenAIRequestWithStreaming(ctx, messages, conversation, documents,
                                                             on_delta, resolver, media,
                                                             register_temporary_path);
    }
    auto credential = UsableCredential(ctx);
    if (!credential) return std::unexpected(credential.error());
    return Send(ctx, *credential, messages, conversation, documents, on_delta, resolver, media,
                register_temporary_path);
  }

  base::Result<void> Prepare(const base::Context& ctx,
                             entities::LLMConversation& conversation) override {
    if (UsesSubscription(conversation) && !is_subscription_) {
      if (!subscription_) return base::Fail(std::string(kSubscriptionNotConnected));
      return subscription_->Prepare(ctx, conversation);
    }
    auto credential = UsableCredential(ctx);
    if (!credential) return std::unexpected(credential.error());
    return pool_.Warm(ctx, WebSocketEndpoint(),
                      openAIWebSocketHeaders(endpoint_->default_headers, *credential));
  }

  void Close() override {
    if (subscription_) subscription_->Close();
    pool_.Close();
  }

  base::Result<std::vector<OpenAIModel>> GetModels(const base::Context& ctx) override {
    auto list = getProviderJSON(ctx, endpoint_->base_url + std::string(openai_wire::kModelsPath),
                                httpHeaders(credentials()));
    if (!list) return base::Wrap(list, "failed to list OpenAI models");
    std::vector<OpenAIModel> models;
    const auto data = list->find("data");
    if (!list->is_object() || data == list->end() || !data->is_array()) return models;
    for (const nlohmann::json& entry : *data) {
      if (!entry.is_object()) continue;
      OpenAIModel model;
      if (auto v = entry.find("id"); v != entry.end() && v->is_string()) model.id = *v;
      if (auto v = entry.find("object"); v != entry.end() && v->is_string()) model.object = *v;
      if (auto v = entry.find("created"); v != entry.end()) model.created = openAIMapNumber(*v);
      if (auto v = entry.find("owned_by"); v != entry.end() && v->is_string()) model.owned_by = *v;
      models.push_back(std::move(model));
    }
    return models;
  }

 private:
  static bool UsesSubscription(const entities::LLMConversation& conversation) {
    return conversation.Model && conversation.Model->OpenAIMetadata &&
           conversation.Model->OpenAIMetadata->CredentialSource ==
               entities::kCredentialSourceSubscription;
  }

  std::string credentials() const {
    std::shared_lock lock(credentials_mu_);
    return key_;
  }

  HeaderSet httpHeaders(std::string_view credential) const {
    HeaderSet headers = endpoint_->default_headers;
    SetHeader(headers, openai_wire::kAuthorization,
              std::string(openai_wire::kBearerPrefix) + std::string(credential));
    return headers;
  }

  std::string WebSocketEndpoint() const { return openAIResponsesWebSocketURL(endpoint_->base_url); }

  // Steps common to every request: the subscription token renewed when due, then a credential
  // that can travel in a header field.
  base::Result<std::string> UsableCredential(const base::Context& ctx) {
    if (is_subscription_) {
      if (auto fresh = ensureSubscriptionToken(ctx); !fresh) return std::unexpected(fresh.error());
    }
    std::string credential = credentials();
    if (credential.empty()) return base::Fail(std::string(kKeyNotConfigured));
    if (base::HasControlCharacter(credential, false)) {
      return base::Fail(is_subscription_
                            ? "ChatGPT access token holds a control character; reconnect ChatGPT "
                              "in direri on your Mac"
                            : "OpenAI API key holds a control character; set it up again in "
                              "direri on your Mac");
    }
    return credential;
  }

  base::Result<void> ensureSubscriptionToken(const base::Context& ctx) {
    std::unique_lock lock(credentials_mu_);
    if (subscription_expires_at_.empty()) return {};
    const entities::Time now = entities::Time::Now();
    base::Result<entities::Time> in_force = entities::ParseRfc3339(subscription_expires_at_);
    const entities::Time refresh_after = entities::Time::FromUnix(
        now.UnixSeconds() + kSubscriptionRefreshMargin.count(), now.Nanos());
    if (in_force && *in_force > refresh_after) return {};
    if (refresh_subscription_) {
      auto fresh = refresh_subscription_(ctx);
      if (!fresh) {
        core::log::Print(fmt::format("Failed to refresh ChatGPT subscription token: {}",
                                     fresh.error().message()));
      } else if (auto expiry = entities::ParseRfc3339(fresh->expires_at); !expiry) {
        core::log::Print(
            fmt::format("Ignoring refreshed ChatGPT subscription token with invalid expiry {}: {}",
                        base::QuoteForError(fresh->expires_at), expiry.error().message()));
      } else {
        key_ = fresh->access_token;
        subscription_expires_at_ = fresh->expires_at;
        in_force = *expiry;
      }
    }
    if (!in_force || !(*in_force > now)) return base::Fail(std::string(kSubscriptionExpired));
    return {};
  }

  base::Result<void> Send(const base::Context& ctx, const std::string& credential,
                          const std::vector<entities::ChatMessage>& messages,
                          entities::LLMConversation& conversation,
                          zeru::DocumentsService* documents, const DeltaCallback& on_delta,
                          media::Resolver* resolver, zeru::MediaService* media,
                          const RegisterTemporaryPathFunc& register_temporary_path) {
    static const entities::OpenAIModelMetadata kNoMetadata;
    static const entities::LLMPrompt kNoPrompt;
    const entities::OpenAIModelMetadata& metadata =
        conversation.Model && conversation.Model->OpenAIMetadata
            ? *conversation.Model->OpenAIMetadata
            : kNoMetadata;
    const entities::LLMPrompt& prompt = conversation.Prompt ? *conversation.Prompt : kNoPrompt;

    std::string system_text = prompt.SystemPromptContent;
    if (system_text.empty() && !prompt.SystemPromptDocumentID.empty() && documents != nullptr) {
      auto document = documents->GetDocument(ctx, prompt.SystemPromptDocumentID);
      if (document) {
        system_text = document->Content;
      } else {
        core::log::Print("Failed to get system prompt: " + document.error().message());
      }
    }

    auto request =
        buildOpenAIRequest(ctx,
                           {.system_text = system_text,
                            .history = &messages,
                            .prompt = &prompt,
                            .metadata = &metadata},
                           resolver, [&](std::string_view item) {
                             return images_.materializeGeneratedImageResult(ctx, item, resolver);
                           });
    if (!request) return std::unexpected(request.error());
    auto encoded = Encode(*request);
    if (!encoded) return base::Wrap(encoded, "failed to encode OpenAI WebSocket request");

    openAIWebSocketResult streamed;
    bool over_websocket = true;
    auto exchange = pool_.doOpenAIResponsesWebSocket(
        ctx, WebSocketEndpoint(), *encoded,
        openAIWebSocketHeaders(endpoint_->default_headers, credential), on_delta);
    if (exchange) {
      streamed = std::move(*exchange);
    } else {
      if (exchange.error().Is(kOpenAIOutputStarted)) return std::unexpected(exchange.error());
      core::log::Print(fmt::format("OpenAI WebSocket failed before output; falling back to SSE: {}",
                                   exchange.error().message()));
      over_websocket = false;
      nlohmann::json streaming = *request;
      streaming["stream"] = true;
      auto body = Encode(streaming);
      if (!body) return base::Wrap(body, "failed to encode OpenAI WebSocket request");
      HeaderSet headers = httpHeaders(credential);
      SetHeader(headers, openai_wire::kAccept, std::string(openai_wire::kEventStream));
      auto sse =
          streamOpenAIResponses(ctx, endpoint_->base_url + std::string(openai_wire::kResponsesPath),
                                headers, *body, on_delta);
      if (!sse) return std::unexpected(sse.error());
      streamed = std::move(*sse);
    }

    const nlohmann::json& completed = streamed.completedResponse;
    const bool has_completed = completed.is_object() && !completed.empty();
    std::string content = std::move(streamed.content);
    std::string reasoning = std::move(streamed.reasoning);
    if (has_completed && content.empty()) content = openAIMapOutputText(completed, false);
    if (has_completed && reasoning.empty()) {
      reasoning = openAIMapOutputText(completed, true);
      if (!over_websocket && !reasoning.empty() && on_delta) {
        on_delta(StreamDelta{StreamDeltaType::Thinking, reasoning, nullptr});
      }
    }
    std::vector<entities::Citation> citations;
    if (metadata.UseWebSearch) citations = openAICitationsFromMap(completed);
    const std::vector<std::string> items = openAIOutputItemsFromMap(completed);

    auto stored =
        images_.storeGeneratedImages(ctx, items, media, register_temporary_path,
                                     base::TrimSpace(metadata.ImageGenerationOutputFormat));
    if (!stored) return std::unexpected(stored.error());

    auto response = std::make_shared<entities::LLMResponse>();
    response->Response = std::move(content);
    response->Thinking = std::move(reasoning);
    response->OpenAIOutputItems = std::move(stored->items);
    response->OpenAIModel = metadata.RawModelName;
    response->Citations = std::move(citations);
    response->MultimodalContent = std::move(stored->content);

    const entities::Model* model = conversation.Model ? conversation.Model->Model.get() : nullptr;
    auto cost = std::make_shared<entities::LLMCost>();
    const std::int64_t input = streamed.inputTokens;
    const std::int64_t cached = streamed.cacheReadInputTokens;
    cost->InputTokens = input;
    cost->OutputTokens = streamed.outputTokens;
    cost->CacheReadInputTokens = cached;
    if (is_subscription_) {
      cost->EstimateStatus = std::string(entities::kEstimateUnavailable);
    } else {
      const float cache_read_cost = cacheReadInputCostUSD(cached, input, model, 1.0F);
      const float input_cost =
          inputCostUSD(std::max<std::int64_t>(input - cached, 0), input, model);
      cost->OutputCostUSD = outputCostUSD(streamed.outputTokens, input, model);
      cost->InputCostUSD = input_cost + cache_read_cost;
      cost->CacheReadInputCostUSD = cache_read_cost;
      cost->TotalCostUSD = cost->InputCostUSD + cost->OutputCostUSD;

      std::vector<meteredUsage> usages;
      const std::vector<std::string>& kept = response->OpenAIOutputItems;
      if (const auto searches = CountItems(kept, openai_wire::kWebSearchCall); searches > 0) {
        usages.push_back({.sku = "openai.web_search",
                          .description = "Web search calls",
                          .quantity = searches,
                          .unit = "call",
                          .attributes = {},
                          .billingModel = metadata.RawModelName});
      }
      if (const auto images = CountItems(kept, openai_wire::kImageGenerationCall); images > 0) {
        usages.push_back({.sku = "openai.image_generation",
                          .description = "Generated images",
                          .quantity = images,
                          .unit = "image",
                          .attributes = {{"quality", metadata.ImageGenerationQuality},
                                         {"size", metadata.ImageGenerationSize}},
                          .billingModel = metadata.RawModelName});
      }
      finalizeCostEstimate(cost.get(), model, input, metadata.RawModelName, usages);
    }
    conversation.Response = std::move(response);
    conversation.Cost = std::move(cost);
    return {};
  }

  const std::unique_ptr<openAIClient> subscription_;
  const bool is_subscription_;
  const RefreshSubscriptionFunc refresh_subscription_;
  mutable std::shared_mutex credentials_mu_;
  std::string subscription_expires_at_;  // under credentials_mu_
  const std::shared_ptr<const openAIEndpoint> endpoint_;
  std::string key_;  // under credentials_mu_: the API key, or on the twin the access token
  openAIGeneratedImages images_;
  OpenAIWebSocketPool pool_;
};

}  // namespace

HeaderSet openAIWebSocketHeaders(const HeaderSet& default_headers, std::string_view credential) {
  HeaderSet headers = default_headers;
  SetHeader(headers, openai_wire::kAuthorization,
            std::string(openai_wire::kBearerPrefix) + std::string(credential));
  SetHeader(headers, wire::kUserAgent, std::string(wire::kUserAgentValue));
  return headers;
}

std::unique_ptr<OpenAIProvider> NewOpenAIProvider(std::string_view key,
                                                  std::string_view access_token,
                                                  std::string_view expires_at,
                                                  RefreshSubscriptionFunc refresh) {
  auto endpoint = std::make_shared<const openAIEndpoint>(openAIEndpoint{
      .base_url = providerBaseURL(openai_wire::kBaseURLVariable, openai_wire::kDefaultBaseURL),
      .default_headers = openAIDefaultHeaders(),
  });
  std::unique_ptr<openAIClient> subscription;
  const std::string_view token = base::TrimSpace(access_token);
  if (!token.empty()) {
    subscription = std::make_unique<openAIClient>(
        std::string(token), endpoint, true, std::string(expires_at), std::move(refresh), nullptr);
  }
  return std::make_unique<openAIClient>(std::string(base::TrimSpace(key)), endpoint, false, "",
                                        nullptr, std::move(subscription));
}

}  // namespace providers

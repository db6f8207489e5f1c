#include "virir/internal/agents/llms/providers/ollama.h"

#include <cmath>
#include <optional>
#include <span>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/go_format.h"
#include "base/text.h"
#include "platform/http/fetch.h"
#include "platform/http/status_text.h"
#include "platform/http/stream.h"
#include "virir/core/log/standard.h"
#include "virir/internal/agents/llms/providers/body_closer.h"
#include "virir/internal/agents/llms/providers/idle_call.h"
#include "virir/internal/agents/llms/providers/ollama_stream.h"
#include "virir/internal/agents/llms/providers/ollama_wire.h"
#include "virir/internal/agents/llms/providers/system_prompt.h"
#include "virir/internal/agents/llms/providers/transport.h"
#include "virir/internal/entities/json.h"

namespace providers {

namespace {

using Json = nlohmann::ordered_json;

// The listing's reply.
struct OllamaListing {
  std::vector<OllamaModel> Models;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("models", s.Models);
  }
};

base::Error TimedOut(base::Clock::Duration limit) {
  return base::Error(kOllamaTimedOut, std::string(kOllamaTimedOut.name()) + ": no answer within " +
                                          base::GoDuration(limit));
}

Json Message(std::string_view role, const std::string& content) {
  return Json{{ollama_wire::kRole, role}, {ollama_wire::kContent, content}};
}

// A 32-bit setting as a JSON number in its shortest form ("0.7", not 0.699999988…); NaN and
// the infinities have none.
base::Result<Json> Float32Number(float value) {
  const std::optional<std::string> text = base::JsonFloat32(value);
  if (!text) {
    return base::Fail(std::string("json: unsupported value: ") + (std::isnan(value) ? "NaN"
                                                                  : value > 0       ? "+Inf"
                                                                                    : "-Inf"));
  }
  return Json::parse(*text);
}

base::Result<std::string> EncodeChatRequest(const std::string& model, Json messages,
                                            const entities::OllamaModelMetadata* metadata) {
  Json body = {{ollama_wire::kModel, model},
               {ollama_wire::kMessages, std::move(messages)},
               {ollama_wire::kStream, true}};
  if (metadata != nullptr) {
    Json options = Json::object();
    base::Result<Json> temperature = Float32Number(metadata->Temperature);
    if (!temperature) return std::unexpected(temperature.error());
    options[ollama_wire::kTemperature] = std::move(*temperature);
    if (metadata->TopP > 0) {
      base::Result<Json> top_p = Float32Number(metadata->TopP);
      if (!top_p) return std::unexpected(top_p.error());
      options[ollama_wire::kTopP] = std::move(*top_p);
    }
    if (metadata->ContextSize > 0) options[ollama_wire::kNumCtx] = metadata->ContextSize;
    if (metadata->MaxOutputTokens > 0) {
      options[ollama_wire::kNumPredict] = metadata->MaxOutputTokens;
    }
    body[ollama_wire::kOptions] = std::move(options);
  }
  return body.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

}  // namespace

OllamaProvider::OllamaProvider(std::string_view base_url) {
  std::string_view address = base::TrimSpace(base_url);
  while (!address.empty() && address.back() == '/') address.remove_suffix(1);
  base_url_ = address.empty() ? std::string(kDefaultOllamaBaseURL) : std::string(address);
}

base::Result<std::vector<OllamaModel>> OllamaProvider::GetModels(const base::Context& ctx) const {
  const platform::http::Request request{.method = "GET",
                                        .url = base_url_ + std::string(ollama_wire::kTagsPath)};
  const base::Context limited = ctx.WithTimeout(kOllamaListingTimeout);
  base::Result<platform::http::FetchedResponse> response =
      platform::http::Fetch(limited, request, kMaxOllamaListingBytes);
  if (!response) {
    if (response.error().Is(platform::http::kBadRequest)) {
      return base::Wrap(response, "create Ollama models request");
    }
    base::Error error = response.error();
    if (limited.Done() && !ctx.Done()) error = TimedOut(kOllamaListingTimeout);
    return std::unexpected(error.Wrap("connect to Ollama at " + base_url_));
  }
  const int status = response->head.status;
  if (status < 200 || status > 299) {
    std::string_view body = response->body;
    if (body.size() > kMaxOllamaErrorBodyBytes) body = body.substr(0, kMaxOllamaErrorBodyBytes);
    return std::unexpected(ollamaHTTPError(status, body));
  }
  if (response->cut) {
    return base::Fail("decode Ollama models response: the listing is larger than " +
                      std::to_string(kMaxOllamaListingBytes) + " bytes");
  }
  OllamaListing listing;
  if (base::Result<void> decoded = entities::json::Unmarshal(response->body, listing); !decoded) {
    return base::Wrap(decoded, "decode Ollama models response");
  }
  return std::move(listing.Models);
}

base::Result<void> OllamaProvider::HandleOllamaRequest(
    const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
    entities::LLMConversation& conversation, zeru::DocumentsService* documents,
    const DeltaCallback& on_delta) {
  if (conversation.Prompt == nullptr || conversation.Model == nullptr ||
      conversation.Model->Model == nullptr) {
    return base::Fail("Ollama conversation must include a prompt and model");
  }
  const entities::LLMPrompt& prompt = *conversation.Prompt;
  const entities::Model& catalogue = *conversation.Model->Model;
  const entities::OllamaModelMetadata* metadata = conversation.Model->OllamaMetadata.get();

  Json chat = Json::array();
  if (const std::string system =
          storedSystemPrompt(ctx, prompt, documents, "failed to get Ollama system prompt: ");
      !base::IsBlank(system)) {
    chat.push_back(Message(ollama_wire::kRoleSystem, system));
  }
  for (const entities::ChatMessage& message : messages) {
    if (message.Role == "user") {
      chat.push_back(Message(ollama_wire::kRoleUser, message.Content));
    } else if (message.Role == "virir") {
      chat.push_back(Message(ollama_wire::kRoleAssistant, message.Content));
    }
  }
  chat.push_back(Message(ollama_wire::kRoleUser, prompt.Prompt));

  std::string model = catalogue.RawModelName;
  if (metadata != nullptr && !base::IsBlank(metadata->RawModelName)) {
    model = metadata->RawModelName;
  }
  if (base::IsBlank(model)) return base::Fail("Ollama model name is empty");

  base::Result<std::string> body = EncodeChatRequest(model, std::move(chat), metadata);
  if (!body) return base::Wrap(body, "encode Ollama chat request");

  // The turn ends after kOllamaStreamIdleLimit without a line, with TimedOut as its cause.
  idleLimitedCall turn(ctx, kOllamaStreamIdleLimit, TimedOut(kOllamaStreamIdleLimit));

  platform::http::Request request{.method = "POST",
                                  .url = base_url_ + std::string(ollama_wire::kChatPath)};
  request.headers.emplace_back(ollama_wire::kContentType, ollama_wire::kJSONContentType);
  request.body = *body;
  base::Result<std::unique_ptr<platform::http::ResponseStream>> answer =
      platform::http::Open(turn.context(), request);
  if (!answer) {
    if (answer.error().Is(platform::http::kBadRequest)) {
      return base::Wrap(answer, "create Ollama chat request");
    }
    return std::unexpected(turn.Failed(answer.error(), "connect to Ollama at " + base_url_));
  }
  platform::http::ResponseStream& stream = **answer;
  const bodyCloser closer(stream);

  const int status = stream.head().status;
  if (status < 200 || status > 299) {
    return std::unexpected(
        ollamaHTTPError(status, readBodyPrefix(stream, kMaxOllamaErrorBodyBytes)));
  }

  ollamaLineReader lines([&stream](std::span<char> buffer) -> base::Result<std::size_t> {
    return stream.Read(buffer);
  });
  ollamaChatStream reply(on_delta);
  for (;;) {
    base::Result<std::optional<std::string_view>> line = lines.Next();
    if (!line) return std::unexpected(turn.Failed(line.error(), "read Ollama stream"));
    if (!line->has_value()) break;
    turn.Touch();
    if (base::Result<void> applied = reply.Apply(**line); !applied) return applied;
  }

  auto response = std::make_shared<entities::LLMResponse>();
  response->Response = reply.text();
  response->Thinking = reply.thinking();
  conversation.Response = std::move(response);
  conversation.Cost = std::make_shared<entities::LLMCost>(
      ollamaCost(reply.input_tokens(), reply.output_tokens(), &catalogue));
  return {};
}

std::unique_ptr<OllamaProvider> NewOllamaProvider(std::string_view base_url) {
  return std::make_unique<OllamaProvider>(base_url);
}

base::Error ollamaHTTPError(int status, std::string_view body) {
  std::string text(base::TrimSpace(body));
  if (base::Result<entities::json::Document> document = entities::json::Parse(text);
      document && document->is_object()) {
    if (const auto error = document->find("error");
        error != document->end() && error->is_string() && !error->get<std::string>().empty()) {
      text = error->get<std::string>();
    }
  }
  if (text.empty()) text = std::string(platform::http::StatusText(status));
  const base::ValueForError cut = base::CutForError(text);
  return base::Error("Ollama HTTP " + std::to_string(status) + ": " + cut.text + cut.note);
}

}  // namespace providers

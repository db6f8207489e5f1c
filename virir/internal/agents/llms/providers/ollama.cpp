#include "virir/internal/agents/llms/providers/ollama.h"

#include "base/go_format.h"
#include "base/text.h"
#include "platform/http/fetch.h"
#include "platform/http/status_text.h"
#include "virir/internal/agents/llms/providers/unbuilt.h"
#include "virir/internal/entities/json.h"

namespace providers {

namespace {

// The listing's reply.
struct OllamaListing {
  std::vector<OllamaModel> Models;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("models", s.Models);
  }
};

}  // namespace

OllamaProvider::OllamaProvider(std::string_view base_url) {
  std::string_view address = base::TrimSpace(base_url);
  while (!address.empty() && address.back() == '/') address.remove_suffix(1);
  base_url_ = address.empty() ? std::string(kDefaultOllamaBaseURL) : std::string(address);
}

base::Result<std::vector<OllamaModel>> OllamaProvider::GetModels(const base::Context& ctx) const {
  const platform::http::Request request{.method = "GET", .url = base_url_ + "/api/tags"};
  base::Result<platform::http::FetchedResponse> response =
      platform::http::Fetch(ctx, request, kMaxOllamaListingBytes);
  if (!response) {
    if (response.error().Is(platform::http::kBadRequest)) {
      return base::Wrap(response, "create Ollama models request");
    }
    return base::Wrap(response, "connect to Ollama at " + base_url_);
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

base::Result<void> OllamaProvider::HandleOllamaRequest(const base::Context&,
                                                       const std::vector<entities::ChatMessage>&,
                                                       entities::LLMConversation&,
                                                       zeru::DocumentsService*,
                                                       const DeltaCallback&) {
  return std::unexpected(NoClientYet("Ollama"));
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

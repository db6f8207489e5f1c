#include "virir/internal/utils/api/fireworks_client.h"

#include <set>

#include "base/go_format.h"
#include "base/text.h"
#include "platform/http/escape.h"
#include "platform/http/fetch.h"
#include "virir/internal/entities/json.h"

namespace api {

base::Result<FireworksModelsResponse> DecodeFireworksModelsResponse(std::string_view body) {
  base::Result<entities::json::Document> document = entities::json::Parse(body);
  if (!document) return std::unexpected(document.error());
  FireworksModelsResponse page;
  if (base::Result<void> decoded = entities::json::Decode(*document, page, ""); !decoded) {
    return std::unexpected(decoded.error());
  }
  // The sampling parameters stay raw JSON values.
  const auto models = document->find("models");
  if (models == document->end() || !models->is_array()) return page;
  for (std::size_t i = 0; i < models->size() && i < page.Models.size(); ++i) {
    const entities::json::Document& model = (*models)[i];
    const auto sampling = model.find("defaultSamplingParams");
    if (sampling == model.end() || sampling->is_null()) continue;
    if (!sampling->is_object()) {
      return base::Fail("json: cannot unmarshal " + std::string(entities::json::KindOf(*sampling)) +
                        " into field FireworksModel.defaultSamplingParams of type map");
    }
    for (const auto& [key, value] : sampling->items()) {
      page.Models[i].DefaultSampling[key] = nlohmann::json::parse(value.dump());
    }
  }
  return page;
}

FireworksClient::FireworksClient(std::string_view api_key, std::string_view base_url)
    : api_key_(base::TrimSpace(api_key)), base_url_(base_url) {
  while (!base_url_.empty() && base_url_.back() == '/') base_url_.pop_back();
}

FireworksClient NewFireworksClient(std::string_view api_key) { return FireworksClient(api_key); }

base::Result<std::vector<FireworksModel>> FireworksClient::ListModels(
    const base::Context& ctx, std::string_view account, std::string_view filter) const {
  const std::string_view trimmed_account = base::TrimSpace(account);
  const std::string owner = trimmed_account.empty() ? "fireworks" : std::string(account);
  const std::string path = "/accounts/" + platform::http::PathSegmentEscape(owner) + "/models?";
  std::vector<FireworksModel> models;
  std::set<std::string, std::less<>> tokens;
  std::string token;
  for (;;) {
    std::vector<std::pair<std::string, std::string>> query = {
        {"pageSize", std::to_string(kFireworksPageSize)}};
    if (!base::IsBlank(filter)) query.emplace_back("filter", std::string(filter));
    if (!token.empty()) query.emplace_back("pageToken", token);
    base::Result<FireworksModelsResponse> page =
        getJSON(ctx, path + platform::http::EncodeQuery(std::move(query)));
    if (!page) return std::unexpected(page.error());
    std::move(page->Models.begin(), page->Models.end(), std::back_inserter(models));
    if (page->NextPageToken.empty()) return models;
    // A server that hands out a token again would be asked for the same pages for ever.
    if (!tokens.insert(page->NextPageToken).second) {
      return base::Fail("Fireworks returned the page token " +
                        base::QuoteForError(page->NextPageToken) + " twice");
    }
    token = std::move(page->NextPageToken);
  }
}

base::Result<std::vector<FireworksModel>> FireworksClient::ListServerlessModels(
    const base::Context& ctx) const {
  return ListModels(ctx, "fireworks", "supports_serverless=true");
}

base::Result<FireworksModelsResponse> FireworksClient::getJSON(
    const base::Context& ctx, std::string_view path_and_query) const {
  if (api_key_.empty()) return base::Fail("FIREWORKS_API_KEY is required");
  const platform::http::Request request{
      .method = "GET",
      .url = base_url_ + std::string(path_and_query),
      .headers = {{"Authorization", "Bearer " + api_key_}, {"Content-Type", "application/json"}},
  };
  base::Result<platform::http::FetchedResponse> response = platform::http::Fetch(
      ctx.WithTimeout(kFireworksRequestTimeout), request, kMaxFireworksResponseBytes);
  if (!response) {
    if (response.error().Is(platform::http::kBadRequest)) {
      return base::Wrap(response, "failed to create Fireworks request");
    }
    return base::Wrap(response, "failed to call Fireworks API");
  }
  const int status = response->head.status;
  if (status < 200 || status > 299) {
    const base::ValueForError body = base::CutForError(response->body);
    return base::Fail("Fireworks API returned status " + std::to_string(status) + ": " + body.text +
                      body.note);
  }
  if (response->cut) {
    return base::Fail("failed to read Fireworks response: the answer is larger than " +
                      std::to_string(kMaxFireworksResponseBytes) + " bytes");
  }
  base::Result<FireworksModelsResponse> page = DecodeFireworksModelsResponse(response->body);
  if (!page) return base::Wrap(page, "failed to parse Fireworks response");
  return page;
}

}  // namespace api

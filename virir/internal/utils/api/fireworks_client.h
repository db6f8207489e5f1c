#pragma once

// The model catalogue of a Fireworks account, read page by page through the Fireworks
// management API.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "base/error.h"

namespace api {

// The Fireworks API with its path prefix.
inline constexpr std::string_view kFireworksBaseURL = "https://api.fireworks.ai/v1";
// The time one page request may take.
inline constexpr std::chrono::seconds kFireworksRequestTimeout{30};
// Models asked for per page.
inline constexpr int kFireworksPageSize = 200;
// The most bytes of one answer read; a longer answer fails.
inline constexpr std::size_t kMaxFireworksResponseBytes = std::size_t{32} << 20;

struct FireworksDate {
  std::int64_t Year = 0;   // "year"
  std::int64_t Month = 0;  // "month"
  std::int64_t Day = 0;    // "day"

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("year", s.Year);
    v("month", s.Month);
    v("day", s.Day);
  }
};

struct FireworksBaseModelDetails {
  std::string ParameterCount;  // "parameterCount"
  std::string ModelType;       // "modelType"
  bool MOE = false;            // "moe"
  bool Tunable = false;        // "tunable"

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("parameterCount", s.ParameterCount);
    v("modelType", s.ModelType);
    v("moe", s.MOE);
    v("tunable", s.Tunable);
  }
};

struct FireworksDeployedModelRef {
  std::string Name;        // "name"
  std::string Deployment;  // "deployment"
  std::string State;       // "state"
  bool Default = false;    // "default"
  bool Public = false;     // "public"

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("name", s.Name);
    v("deployment", s.Deployment);
    v("state", s.State);
    v("default", s.Default);
    v("public", s.Public);
  }
};

struct FireworksResourceStatus {
  std::string Code;     // "code"
  std::string Message;  // "message"

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("code", s.Code);
    v("message", s.Message);
  }
};

// One model of the catalogue (JSON keys in comments; unknown members are ignored).
struct FireworksModel {
  std::string Name;                                          // "name"
  std::string DisplayName;                                   // "displayName"
  std::string Description;                                   // "description"
  std::string CreateTime;                                    // "createTime"
  std::string UpdateTime;                                    // "updateTime"
  std::string State;                                         // "state"
  std::string Kind;                                          // "kind"
  bool Public = false;                                       // "public"
  std::int64_t ContextLength = 0;                            // "contextLength"
  bool SupportsImageInput = false;                           // "supportsImageInput"
  bool SupportsTools = false;                                // "supportsTools"
  bool SupportsServerless = false;                           // "supportsServerless"
  std::optional<FireworksDate> DeprecationDate;              // "deprecationDate"
  FireworksBaseModelDetails BaseModelDetails;                // "baseModelDetails"
  std::vector<FireworksDeployedModelRef> DeployedModelRefs;  // "deployedModelRefs"
  // "defaultSamplingParams"; decoded beside the key list below (exact key only).
  std::map<std::string, nlohmann::json> DefaultSampling;
  FireworksResourceStatus Status;               // "status"
  std::map<std::string, nlohmann::json> Extra;  // not decoded; left empty

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("name", s.Name);
    v("displayName", s.DisplayName);
    v("description", s.Description);
    v("createTime", s.CreateTime);
    v("updateTime", s.UpdateTime);
    v("state", s.State);
    v("kind", s.Kind);
    v("public", s.Public);
    v("contextLength", s.ContextLength);
    v("supportsImageInput", s.SupportsImageInput);
    v("supportsTools", s.SupportsTools);
    v("supportsServerless", s.SupportsServerless);
    v("deprecationDate", s.DeprecationDate);
    v("baseModelDetails", s.BaseModelDetails);
    v("deployedModelRefs", s.DeployedModelRefs);
    v("status", s.Status);
  }
};

// One page of the catalogue.
struct FireworksModelsResponse {
  std::vector<FireworksModel> Models;  // "models"
  std::string NextPageToken;           // "nextPageToken"
  std::int64_t TotalSize = 0;          // "totalSize"

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("models", s.Models);
    v("nextPageToken", s.NextPageToken);
    v("totalSize", s.TotalSize);
  }
};

// Decodes one page; "json: ..." errors for a body that is not one.
base::Result<FireworksModelsResponse> DecodeFireworksModelsResponse(std::string_view body);

// No changing state: safe to use from several threads.
class FireworksClient {
 public:
  // `api_key` is trimmed; `base_url` loses its trailing "/".
  explicit FireworksClient(std::string_view api_key, std::string_view base_url = kFireworksBaseURL);

  // Every model of `account` ("fireworks" when blank) that matches `filter` (unused when blank),
  // in page order: pages of kFireworksPageSize until one has no next-page token. A failing page
  // fails the whole listing; a page token the server hands out a second time fails with
  // "Fireworks returned the page token %q twice".
  base::Result<std::vector<FireworksModel>> ListModels(const base::Context& ctx,
                                                       std::string_view account,
                                                       std::string_view filter) const;
  // The serverless models of the account "fireworks".
  base::Result<std::vector<FireworksModel>> ListServerlessModels(const base::Context& ctx) const;

  // GET of `path_and_query` after the base address, within kFireworksRequestTimeout, the body
  // decoded as one page. Errors: "FIREWORKS_API_KEY is required", "failed to create Fireworks
  // request: %w", "failed to call Fireworks API: %w", "failed to read Fireworks response: %w",
  // "Fireworks API returned status %d: %s" (the body, cut to base::kMaxQuotedValue bytes),
  // "failed to parse Fireworks response: %w".
  base::Result<FireworksModelsResponse> getJSON(const base::Context& ctx,
                                                std::string_view path_and_query) const;

 private:
  std::string api_key_;
  std::string base_url_;
};

FireworksClient NewFireworksClient(std::string_view api_key);

}  // namespace api

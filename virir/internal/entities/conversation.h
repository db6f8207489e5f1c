#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "virir/internal/entities/basics.h"
#include "virir/internal/entities/content.h"
#include "virir/internal/entities/json.h"
#include "virir/internal/entities/model.h"
#include "virir/internal/entities/time.h"

// The recorded LLM conversation of every turn (prompt, response, cost, model, status) and the
// chat messages kept as context.
namespace entities {

// Text enumerations: the fields hold these texts (the schema numbers are given by the LLM
// conversion).

using LLMConversationType = std::string;
inline constexpr std::string_view kConversationTypeOutputSelection = "OUTPUT_SELECTION";
inline constexpr std::string_view kConversationTypeResultGeneration = "RESULT_GENERATION";
inline constexpr std::string_view kConversationTypeResultErrorHandling = "RESULT_ERROR_HANDLING";
inline constexpr std::string_view kConversationTypeOutputSelectionError = "OUTPUT_SELECTION_ERROR";

using LLMResponseStatus = std::string;
inline constexpr std::string_view kResponseStatusSuccess = "SUCCESS";
inline constexpr std::string_view kResponseStatusProviderAPIError = "PROVIDER_API_ERROR";
inline constexpr std::string_view kResponseStatusHandlerError = "HANDLER_ERROR";
inline constexpr std::string_view kResponseStatusInterrupted = "INTERRUPTED";

using LLMChatFormatType = std::string;
inline constexpr std::string_view kFormatMarkdown = "MARKDOWN";
inline constexpr std::string_view kFormatText = "TEXT";
inline constexpr std::string_view kFormatCode = "CODE";
inline constexpr std::string_view kFormatUnspecified = "UNSPECIFIED";

using LLMResponseType = std::string;
inline constexpr std::string_view kResponseTypeText = "TEXT";
inline constexpr std::string_view kResponseTypeBestPracticeReview = "BEST_PRACTICE_REVIEW";
inline constexpr std::string_view kResponseTypeExpectedOutputSelection =
    "EXPECTED_OUTPUT_SELECTION";
inline constexpr std::string_view kResponseTypeMarkdown = "MARKDOWN";

using LLMChatMessageRole = std::string;
inline constexpr std::string_view kRoleSystem = "SYSTEM";
inline constexpr std::string_view kRoleUser = "USER";
inline constexpr std::string_view kRoleVirir = "VIRIR";
inline constexpr std::string_view kRoleUnspecified = "UNSPECIFIED";

using LLMCostEstimateStatus = std::string;
inline constexpr std::string_view kEstimateExact = "exact";
inline constexpr std::string_view kEstimateEstimated = "estimated";
inline constexpr std::string_view kEstimatePartiallyEstimated = "partially_estimated";
inline constexpr std::string_view kEstimateUnavailable = "unavailable";
inline constexpr std::string_view kEstimateUnspecified = "unspecified";

struct Citation {
  std::string URL;
  std::string Title;
  std::int64_t StartIndex = 0;  // the cited range of the response text
  std::int64_t EndIndex = 0;

  friend bool operator==(const Citation&, const Citation&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("url", s.URL);
    v("title", s.Title);
    v("start_index", s.StartIndex);
    v("end_index", s.EndIndex);
  }
};

struct LLMPrompt {
  std::string SystemPromptDocumentID;
  std::string SystemPromptContent;
  bool DisablePromptCache = false;
  bool ReplaceDefaultSystemPrompt = false;
  std::string Prompt;
  LLMChatFormatType FormatType;
  std::string Language;
  std::int32_t PreviousMessagesCount = 0;  // earlier messages sent with it
  Ref<entities::MultimodalContent> MultimodalContent;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("SystemPromptDocumentID", s.SystemPromptDocumentID);
    v("SystemPromptContent", s.SystemPromptContent);
    v("DisablePromptCache", s.DisablePromptCache);
    v("ReplaceDefaultSystemPrompt", s.ReplaceDefaultSystemPrompt);
    v("Prompt", s.Prompt);
    v("FormatType", s.FormatType);
    v("Language", s.Language);
    v("PreviousMessagesCount", s.PreviousMessagesCount);
    v("MultimodalContent", s.MultimodalContent);
  }
};

// The model's choice of expected output (the "selected_expected_output_id" of its
// "virir_response" element).
struct ExpectedOutputSelectionMetadata {
  std::string SelectedExpectedOutputID;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("SelectedExpectedOutputID", s.SelectedExpectedOutputID);
  }
};

struct MarkdownMetadata {
  Ref<RenderSource> ShortDisplaySource;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("short_display_source", s.ShortDisplaySource);
  }
};

struct LLMResponseMetadata {
  LLMResponseType ResponseType;
  Ref<entities::MarkdownMetadata> MarkdownMetadata;
  Ref<entities::ExpectedOutputSelectionMetadata> ExpectedOutputSelectionMetadata;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("ResponseType", s.ResponseType);
    v("MarkdownMetadata", s.MarkdownMetadata);
    v("ExpectedOutputSelectionMetadata", s.ExpectedOutputSelectionMetadata);
  }
};

struct LLMResponse {
  Ref<RenderSource> DisplaySource;
  std::string Response;
  std::string Thinking;  // the model's visible reasoning
  std::vector<Citation> Citations;
  Ref<LLMResponseMetadata> Metadata;
  LLMChatFormatType FormatType;
  std::string Language;
  Ref<entities::MultimodalContent> MultimodalContent;
  // The OpenAI provider's own output items (raw JSON), sent back on the next call, and the
  // model that made them; never part of a JSON form.
  std::vector<std::string> OpenAIOutputItems;
  std::string OpenAIModel;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("DisplaySource", s.DisplaySource);
    v("Response", s.Response);
    v("Thinking", s.Thinking);
    v("Citations", s.Citations);
    v("Metadata", s.Metadata);
    v("FormatType", s.FormatType);
    v("Language", s.Language);
    v("MultimodalContent", s.MultimodalContent);
  }
};

struct LLMCostLineItem {
  std::string SKU;
  std::string Description;
  std::int64_t Quantity = 0;
  std::string Unit;
  std::optional<std::int64_t> CostNanoUSD;  // billionths of a US dollar
  LLMCostEstimateStatus EstimateStatus;
  std::string BillingModel;

  friend bool operator==(const LLMCostLineItem&, const LLMCostLineItem&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("SKU", s.SKU);
    v("Description", s.Description);
    v("Quantity", s.Quantity);
    v("Unit", s.Unit);
    v("CostNanoUSD", s.CostNanoUSD);
    v("EstimateStatus", s.EstimateStatus);
    v("BillingModel", s.BillingModel);
  }
};

struct LLMCost {
  std::int64_t InputTokens = 0;
  std::int64_t OutputTokens = 0;
  float InputCostUSD = 0;
  float OutputCostUSD = 0;
  float TotalCostUSD = 0;
  std::int64_t CacheCreationInputTokens = 0;
  std::int64_t CacheReadInputTokens = 0;
  float CacheCreationInputCostUSD = 0;
  float CacheReadInputCostUSD = 0;
  std::vector<LLMCostLineItem> LineItems;
  LLMCostEstimateStatus EstimateStatus;

  friend bool operator==(const LLMCost&, const LLMCost&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("InputTokens", s.InputTokens);
    v("OutputTokens", s.OutputTokens);
    v("InputCostUSD", s.InputCostUSD);
    v("OutputCostUSD", s.OutputCostUSD);
    v("TotalCostUSD", s.TotalCostUSD);
    v("CacheCreationInputTokens", s.CacheCreationInputTokens);
    v("CacheReadInputTokens", s.CacheReadInputTokens);
    v("CacheCreationInputCostUSD", s.CacheCreationInputCostUSD);
    v("CacheReadInputCostUSD", s.CacheReadInputCostUSD);
    v("LineItems", s.LineItems);
    v("EstimateStatus", s.EstimateStatus);
  }
};

// One LLM exchange.
struct LLMConversation {
  std::string ID;  // a ULID
  Ref<LLMPrompt> Prompt;
  Ref<LLMResponse> Response;  // absent until answered
  Ref<LLMCost> Cost;
  LLMConversationType Type;
  Ref<LLMModel> Model;
  std::int64_t CreatedAt = 0;  // Unix seconds; 0 means not set
  std::int64_t UpdatedAt = 0;
  LLMResponseStatus Status;
  std::string ErrorMessage;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("ID", s.ID);
    v("Prompt", s.Prompt);
    v("Response", s.Response);
    v("Cost", s.Cost);
    v("Type", s.Type);
    v("Model", s.Model);
    v("CreatedAt", s.CreatedAt);
    v("UpdatedAt", s.UpdatedAt);
    v("Status", s.Status);
    v("ErrorMessage", s.ErrorMessage);
  }
};

// A message of a recorded exchange.
struct LLMChatMessage {
  LLMChatMessageRole Role;
  std::string Content;
  LLMChatFormatType FormatType;
  std::string Language;
  Ref<entities::MultimodalContent> MultimodalContent;
  Time CreatedAt;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("role", s.Role);
    v("content", s.Content);
    v("format_type", s.FormatType);
    v("language", s.Language);
    v("multimodal_content", s.MultimodalContent, json::kOmitEmpty);
    v("created_at", s.CreatedAt);
  }
};

// A message kept as a step's context for the model; `Role` is "user" or "virir".
struct ChatMessage {
  std::string Role;
  Time CreatedAt;
  std::string Content;
  LLMChatFormatType FormatType;
  std::string Language;
  Ref<entities::MultimodalContent> MultimodalContent;
  std::vector<std::string> OpenAIOutputItems;  // never part of the JSON form
  std::string OpenAIModel;                     // never part of the JSON form

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("role", s.Role);
    v("created_at", s.CreatedAt);
    v("content", s.Content);
    v("format_type", s.FormatType);
    v("language", s.Language);
    v("multimodal_content", s.MultimodalContent, json::kOmitEmpty);
  }
};

// A spoken input, the model's rewrite of it and the user's correction.
struct VoiceTranscriptCorrection {
  std::string RawTranscript;
  std::string TransformedText;
  std::string CorrectedText;

  friend bool operator==(const VoiceTranscriptCorrection&,
                         const VoiceTranscriptCorrection&) = default;
};

// The outcome of one file-edit operation.
struct Result {
  bool Success = false;
  std::int32_t Operation = 0;  // the operation's position, counted from 1
  std::string Message;         // such as "Applied successfully"
  std::int32_t LinesChanged = 0;

  friend bool operator==(const Result&, const Result&) = default;
};

}  // namespace entities

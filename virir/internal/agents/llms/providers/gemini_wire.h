#pragma once

// The names Google's Gemini services speak, as they spell them: the Gemini API (content JSON,
// paths, query, key header, cached contents and the model listing) and the Cloud Code Assist
// endpoint (its envelope around Gemini contents and its header fields). Every use of these
// protocols' names goes through these two tables.

#include <string_view>

namespace providers {

namespace gemini_wire {

// The public API address; GEMINI_BASE_URL replaces it. The version path follows either.
inline constexpr std::string_view kDefaultBaseURL = "https://generativelanguage.googleapis.com";
inline constexpr std::string_view kBaseURLVariable = "GEMINI_BASE_URL";
inline constexpr std::string_view kVersionPath = "/v1beta";
// "<base>/models/<model>:streamGenerateContent?alt=sse".
inline constexpr std::string_view kModelsPath = "/models";
inline constexpr std::string_view kModelPrefix = "models/";
inline constexpr std::string_view kStreamGenerateContent = ":streamGenerateContent";
inline constexpr std::string_view kAltSSEQuery = "?alt=sse";
inline constexpr std::string_view kCachedContentsPath = "/cachedContents";
// The listing's paging.
inline constexpr std::string_view kPageSizeQuery = "?pageSize=";
inline constexpr std::string_view kPageTokenQuery = "&pageToken=";
inline constexpr std::string_view kPageSize = "1000";

// The key's header field, in canonical form.
inline constexpr std::string_view kHeaderAPIKey = "X-Goog-Api-Key";

// Roles of contents.
inline constexpr std::string_view kRoleUser = "user";
inline constexpr std::string_view kRoleModel = "model";

// Contents and parts.
inline constexpr std::string_view kContents = "contents";
inline constexpr std::string_view kRole = "role";
inline constexpr std::string_view kParts = "parts";
inline constexpr std::string_view kText = "text";
inline constexpr std::string_view kThought = "thought";
inline constexpr std::string_view kInlineData = "inlineData";
inline constexpr std::string_view kFileData = "fileData";
inline constexpr std::string_view kMimeType = "mimeType";
inline constexpr std::string_view kData = "data";
inline constexpr std::string_view kFileURI = "fileUri";
inline constexpr std::string_view kFunctionCall = "functionCall";
inline constexpr std::string_view kFunctionResponse = "functionResponse";

// A generate-content request.
inline constexpr std::string_view kSystemInstruction = "systemInstruction";
inline constexpr std::string_view kGenerationConfig = "generationConfig";
inline constexpr std::string_view kCachedContent = "cachedContent";
inline constexpr std::string_view kTemperature = "temperature";
inline constexpr std::string_view kTopP = "topP";
inline constexpr std::string_view kResponseModalities = "responseModalities";
inline constexpr std::string_view kImageConfig = "imageConfig";
inline constexpr std::string_view kAspectRatio = "aspectRatio";
inline constexpr std::string_view kImageSize = "imageSize";
inline constexpr std::string_view kThinkingConfig = "thinkingConfig";
inline constexpr std::string_view kIncludeThoughts = "includeThoughts";
inline constexpr std::string_view kThinkingLevel = "thinkingLevel";

// A cached content.
inline constexpr std::string_view kModel = "model";
inline constexpr std::string_view kTTL = "ttl";
inline constexpr std::string_view kName = "name";

// A streamed generate-content chunk.
inline constexpr std::string_view kResponse = "response";
inline constexpr std::string_view kCandidates = "candidates";
inline constexpr std::string_view kUsageMetadata = "usageMetadata";
inline constexpr std::string_view kContent = "content";
inline constexpr std::string_view kFinishReason = "finishReason";
inline constexpr std::string_view kPromptTokenCount = "promptTokenCount";
inline constexpr std::string_view kCandidatesTokenCount = "candidatesTokenCount";
inline constexpr std::string_view kThoughtsTokenCount = "thoughtsTokenCount";
inline constexpr std::string_view kCachedContentTokenCount = "cachedContentTokenCount";
inline constexpr std::string_view kPromptFeedback = "promptFeedback";
inline constexpr std::string_view kBlockReason = "blockReason";
inline constexpr std::string_view kBlockReasonMessage = "blockReasonMessage";
inline constexpr std::string_view kSafetyRatings = "safetyRatings";
// An error the API sends in place of a chunk.
inline constexpr std::string_view kError = "error";
inline constexpr std::string_view kErrorCode = "code";
inline constexpr std::string_view kErrorMessage = "message";
inline constexpr std::string_view kErrorStatus = "status";

// The model listing.
inline constexpr std::string_view kModels = "models";
inline constexpr std::string_view kNextPageToken = "nextPageToken";
inline constexpr std::string_view kDisplayName = "displayName";
inline constexpr std::string_view kDescription = "description";
inline constexpr std::string_view kInputTokenLimit = "inputTokenLimit";
inline constexpr std::string_view kOutputTokenLimit = "outputTokenLimit";
inline constexpr std::string_view kSupportedGenerationMethods = "supportedGenerationMethods";

}  // namespace gemini_wire

namespace cloud_code_wire {

// The Cloud Code Assist address; GEMINI_CLOUD_CODE_BASE_URL replaces it.
inline constexpr std::string_view kDefaultBaseURL = "https://cloudcode-pa.googleapis.com";
inline constexpr std::string_view kBaseURLVariable = "GEMINI_CLOUD_CODE_BASE_URL";
inline constexpr std::string_view kStreamPath = "/v1internal:streamGenerateContent?alt=sse";

// Header fields, in canonical form, and their fixed values.
inline constexpr std::string_view kHeaderAuthorization = "Authorization";
inline constexpr std::string_view kBearerPrefix = "Bearer ";
inline constexpr std::string_view kHeaderAccept = "Accept";
inline constexpr std::string_view kEventStream = "text/event-stream";
inline constexpr std::string_view kUserAgentValue = "google-cloud-sdk vscode_cloudshelleditor/0.1";
inline constexpr std::string_view kHeaderAPIClient = "X-Goog-Api-Client";
inline constexpr std::string_view kAPIClientValue = "gl-node/22.17.0";
inline constexpr std::string_view kHeaderClientMetadata = "Client-Metadata";
inline constexpr std::string_view kClientMetadataValue =
    R"({"ideType":"IDE_UNSPECIFIED","platform":"PLATFORM_UNSPECIFIED","pluginType":"GEMINI"})";

// The request envelope around a Gemini generate-content request.
inline constexpr std::string_view kProject = "project";
inline constexpr std::string_view kModel = "model";
inline constexpr std::string_view kRequest = "request";
inline constexpr std::string_view kUserAgent = "userAgent";
inline constexpr std::string_view kUserAgentName = "zevo-zivor";
inline constexpr std::string_view kRequestID = "requestId";
inline constexpr std::string_view kRequestIDPrefix = "zeru-";

// The stream's lines.
inline constexpr std::string_view kDataPrefix = "data:";
inline constexpr std::string_view kDone = "[DONE]";

}  // namespace cloud_code_wire

}  // namespace providers

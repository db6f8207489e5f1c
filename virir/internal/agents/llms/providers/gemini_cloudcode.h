#pragma once

// Gemini through Google's Cloud Code Assist endpoint, for a user signed in with a Google
// account that has a Gemini plan: the request envelope around Gemini contents, posted with the
// user's bearer token, and the reader of the "data:" lines of its event stream.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/gemini_chunks.h"
#include "virir/internal/agents/llms/providers/sse_reader.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"
#include "virir/internal/entities/conversation.h"

namespace media {
class Resolver;
}
namespace zeru {
class DocumentsService;
}

namespace providers {

// The longest one exchange may take, reading the stream included.
inline constexpr std::chrono::seconds kCloudCodeTimeout{600};
// The longest line of the stream.
inline constexpr std::size_t kCloudCodeMaxLine = 4 << 20;

// What one request carries.
struct cloudCodeAssistGenerateRequest {
  std::string Project;
  std::string Model;
  std::vector<GeminiContent> Contents;
  std::optional<GeminiContent> SystemInstruction;
  nlohmann::json GenerationConfig = nlohmann::json::object();
  std::string UserAgent;
  std::string RequestID;
};

// {"project", "model", "request": {"contents", "systemInstruction", "generationConfig"},
// "userAgent", "requestId"}, absent and empty members left out.
nlohmann::json cloudCodeAssistRequestJSON(const cloudCodeAssistGenerateRequest& request);

// Handles the text after "data:" of one line: ignored when blank or "[DONE]"; a JSON list of
// chunks handled in order, or one chunk. Undecodable text is logged ("[gemini-oauth] failed to
// decode stream array chunk: ..." or "... stream chunk: ...", with the payload's size, never
// its content) and skipped.
void HandleGeminiCloudCodeData(GeminiStreamState& state, std::string_view data,
                               std::string_view conversation_id, const DeltaCallback& on_delta);

// Reads the whole stream from `source`, handling every "data:" line in order to the end of the
// body. Fails with the source's error, or kEventLineTooLong for a line beyond
// kCloudCodeMaxLine.
base::Result<void> readGeminiCloudCodeStream(providerSSEReader::ByteSource source,
                                             GeminiStreamState& state,
                                             std::string_view conversation_id,
                                             const DeltaCallback& on_delta);

// Where and as whom the route sends.
struct GeminiCloudCodeAccount {
  std::string BaseURL;  // GEMINI_CLOUD_CODE_BASE_URL, or the public endpoint
  std::string AccessToken;
  std::string ProjectID;
};

// One turn through Cloud Code (the conversation already checked to carry a prompt, a model and
// Gemini settings). On success the conversation's Response and Cost are set; on failure they
// stay as they were. Errors: "Gemini OAuth via Cloud Code Assist does not support image
// generation models; use a Gemini API key", "marshal Gemini Cloud Code Assist request: %w",
// the transport's error, "Gemini Cloud Code Assist request failed: HTTP %d: %s", the stream's
// read error (the context's cause when it ended), "empty response from Gemini Cloud Code
// Assist".
base::Result<void> geminiCloudCodeRequest(const base::Context& ctx,
                                          const GeminiCloudCodeAccount& account,
                                          const std::vector<entities::ChatMessage>& messages,
                                          entities::LLMConversation& conversation,
                                          zeru::DocumentsService* documents,
                                          const DeltaCallback& on_delta, media::Resolver* resolver);

}  // namespace providers

#pragma once

// The client of a local Ollama server: the listing of the installed models, and chat turns
// streamed as JSON lines. No key is sent and only text goes to local models. A stalled server
// cannot hold a call: the listing has 30 s, and a turn ends after 120 s without a reply line,
// both on the context's clock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"
#include "virir/internal/entities/conversation.h"

namespace zeru {
class DocumentsService;
}

namespace providers {

// The address of an Ollama server on this computer.
inline constexpr std::string_view kDefaultOllamaBaseURL = "http://localhost:11434";
// The most bytes of a listing read; a longer one fails to decode.
inline constexpr std::size_t kMaxOllamaListingBytes = std::size_t{16} << 20;
// The most bytes of a refused answer's body read for its error text.
inline constexpr std::size_t kMaxOllamaErrorBodyBytes = std::size_t{1} << 20;
// The longest a listing may take.
inline constexpr std::chrono::seconds kOllamaListingTimeout{30};
// The longest silence of a chat turn: from the request to the first reply line, and between
// two lines.
inline constexpr std::chrono::seconds kOllamaStreamIdleLimit{120};

// The server did not answer within its time: "Ollama timed out: no answer within %v".
inline constexpr base::ErrorKind kOllamaTimedOut{"Ollama timed out"};

struct OllamaModelDetails {
  std::string Family{};             // "family"
  std::string ParameterSize{};      // "parameter_size"
  std::string QuantizationLevel{};  // "quantization_level"

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("family", s.Family);
    v("parameter_size", s.ParameterSize);
    v("quantization_level", s.QuantizationLevel);
  }
};

// One installed model as the server lists it (JSON keys in comments). Every member has an
// initializer, so that a list of models may be written with its first members only.
struct OllamaModel {
  std::string Name{};                       // "name"
  std::string Model{};                      // "model"
  std::string ModifiedAt{};                 // "modified_at", RFC 3339 text
  std::int64_t Size = 0;                    // "size"
  std::string Digest{};                     // "digest"
  OllamaModelDetails Details{};             // "details"
  std::vector<std::string> Capabilities{};  // "capabilities"

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("name", s.Name);
    v("model", s.Model);
    v("modified_at", s.ModifiedAt);
    v("size", s.Size);
    v("digest", s.Digest);
    v("details", s.Details);
    v("capabilities", s.Capabilities);
  }
};

class OllamaProvider {
 public:
  // The address trimmed of white space and of every trailing "/"; nothing left: the server on
  // this computer (kDefaultOllamaBaseURL).
  explicit OllamaProvider(std::string_view base_url);

  // GET <base>/api/tags within kOllamaListingTimeout: the installed models in the server's
  // order. Errors: "create Ollama models request: %w", "connect to Ollama at %s: %w" (the base
  // address; kOllamaTimedOut when the time ran out), "Ollama HTTP %d: %s" for a refused answer,
  // "decode Ollama models response: %w".
  base::Result<std::vector<OllamaModel>> GetModels(const base::Context& ctx) const;

  // POST <base>/api/chat with the system prompt, the user and model turns of `messages` (other
  // roles and all attachments left out) and the prompt, and streams the reply's thinking and
  // text through `on_delta` (may be empty). On success the conversation's Response and Cost
  // (token counts only, every cost 0) are set; on failure both stay as they were. The system
  // prompt is the prompt's own text, else its document through `documents` (may be null; a
  // failed fetch is logged and the turn goes on without one). Errors: "Ollama conversation must
  // include a prompt and model", "Ollama model name is empty", "encode Ollama chat request: %w",
  // "create Ollama chat request: %w", "connect to Ollama at %s: %w", "Ollama HTTP %d: %s",
  // "decode Ollama stream chunk: %w", "Ollama generation error: %s", "read Ollama stream: %w"
  // (kOllamaTimedOut after kOllamaStreamIdleLimit of silence), the caller's context's cause.
  base::Result<void> HandleOllamaRequest(const base::Context& ctx,
                                         const std::vector<entities::ChatMessage>& messages,
                                         entities::LLMConversation& conversation,
                                         zeru::DocumentsService* documents,
                                         const DeltaCallback& on_delta);

  const std::string& base_url() const { return base_url_; }

 private:
  std::string base_url_;
};

std::unique_ptr<OllamaProvider> NewOllamaProvider(std::string_view base_url);

// The error of a refused answer: "Ollama HTTP %d: %s" with the body trimmed, or the text of its
// {"error": text} object when that is not empty, or the status's reason phrase when the body
// is empty. The text is cut to base::kMaxQuotedValue bytes.
base::Error ollamaHTTPError(int status, std::string_view body);

}  // namespace providers

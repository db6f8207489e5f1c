#pragma once

// The client of a local Ollama server: the listing of the installed models, and chat turns.
//
// This build carries no chat path yet: every chat request fails with "Ollama: this build has no
// client for this provider yet" (kind kNoClientYet), the conversation unchanged. The listing is
// complete.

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

  // GET <base>/api/tags: the installed models in the server's order. Errors: "create Ollama
  // models request: %w", "connect to Ollama at %s: %w" (the base address), "Ollama HTTP %d: %s"
  // for a refused answer, "decode Ollama models response: %w".
  base::Result<std::vector<OllamaModel>> GetModels(const base::Context& ctx) const;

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

#include "virir/internal/agents/llms/providers/transport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "base/json_nesting.h"
#include "base/text.h"
#include "base/utf8.h"
#include "virir/internal/agents/llms/providers/retry_policy.h"
#include "virir/internal/agents/llms/providers/wire_names.h"
#include "virir/internal/entities/json.h"

namespace providers {
namespace {

// The most bytes of a refused answer's body that its error quotes.
constexpr std::size_t kMaxErrorBody = 8192;
// getProviderJSON's whole exchange, retries and reading included.
constexpr std::chrono::seconds kProviderJSONTimeout{30};
// The largest JSON answer getProviderJSON reads, and its deepest nesting.
constexpr std::size_t kMaxProviderJSONBody = 16 << 20;
constexpr int kMaxProviderJSONDepth = 256;

std::string Environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string() : std::string(value);
}

// "provider request failed (HTTP %d): %s" (or the caller's wording) with the first
// kMaxErrorBody bytes of the body (cut back to a code point boundary), trimmed.
base::Error RefusedError(platform::http::ResponseStream& stream,
                         const ProviderRequestOptions& options) {
  // A few bytes more show whether the cut falls inside a code point.
  std::string text = readBodyPrefix(stream, kMaxErrorBody + 3);
  text.resize(base::BoundaryAtOrBefore(text, kMaxErrorBody));
  const int status = stream.head().status;
  if (options.refused) return options.refused(status, base::TrimSpace(text));
  return base::Error(kProviderHTTPError, "provider request failed (HTTP " + std::to_string(status) +
                                             "): " + std::string(base::TrimSpace(text)));
}

}  // namespace

std::string CanonicalHeaderName(std::string_view name) {
  std::string canonical(name);
  bool upper = true;
  for (char& c : canonical) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return canonical;
}

void SetHeader(HeaderSet& headers, std::string_view name, std::string value) {
  headers[CanonicalHeaderName(name)] = {std::move(value)};
}

std::string providerBaseURL(std::string_view variable, std::string_view fallback) {
  const std::string value = Environment(variable);
  std::string_view trimmed = base::TrimSpace(value);
  if (trimmed.empty()) return std::string(fallback);
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  return std::string(trimmed);
}

HeaderSet openAIDefaultHeaders() {
  HeaderSet headers;
  if (std::string org = Environment("OPENAI_ORG_ID"); !org.empty()) {
    SetHeader(headers, wire::kOpenAIOrganization, std::move(org));
  }
  if (std::string project = Environment("OPENAI_PROJECT_ID"); !project.empty()) {
    SetHeader(headers, wire::kOpenAIProject, std::move(project));
  }
  const std::string custom = Environment("OPENAI_CUSTOM_HEADERS");
  std::string_view rest = custom;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    SetHeader(headers, base::TrimSpace(line.substr(0, colon)),
              std::string(base::TrimSpace(line.substr(colon + 1))));
  }
  return headers;
}

base::Result<std::unique_ptr<platform::http::ResponseStream>> doProviderHTTPExchange(
    const base::Context& ctx, std::string_view method, std::string_view url,
    const HeaderSet& headers, std::string_view body, const ProviderRequestOptions& options) {
  // Names in canonical form, so the two fields set here replace a given one in any case.
  HeaderSet fields;
  for (const auto& [name, values] : headers) {
    auto& into = fields[CanonicalHeaderName(name)];
    into.insert(into.end(), values.begin(), values.end());
  }
  SetHeader(fields, wire::kContentType, std::string(wire::kJSONContentType));
  SetHeader(fields, wire::kUserAgent,
            options.user_agent.empty() ? std::string(wire::kUserAgentValue) : options.user_agent);
  platform::http::Request request{.method = std::string(method), .url = std::string(url)};
  for (const auto& [name, values] : fields) {
    for (const std::string& value : values) request.headers.emplace_back(name, value);
  }
  // Every attempt sends the whole body; Open keeps its own copy.
  request.body = body;

  for (int attempt = 0;; ++attempt) {
    auto stream = platform::http::Open(ctx, request);
    if (ctx.Done()) {
      if (stream) (*stream)->Close();
      return std::unexpected(*ctx.Cause());
    }
    if (!stream && stream.error().Is(platform::http::kBadRequest)) {
      return std::unexpected(stream.error());
    }
    if (stream) {
      const int status = (*stream)->head().status;
      if (status >= 200 && status <= 299) return stream;
    }
    const ProviderRetry retry = DecideProviderRetry(stream ? &(*stream)->head() : nullptr, attempt,
                                                    std::chrono::system_clock::now());
    if (!retry.repeat || attempt + 1 >= kMaxProviderAttempts) return stream;
    if (stream) (*stream)->Close();
    if (!ctx.SleepFor(retry.delay)) return std::unexpected(*ctx.Cause());
  }
}

base::Result<std::unique_ptr<platform::http::ResponseStream>> doProviderHTTPRequest(
    const base::Context& ctx, std::string_view method, std::string_view url,
    const HeaderSet& headers, std::string_view body, const ProviderRequestOptions& options) {
  auto stream = doProviderHTTPExchange(ctx, method, url, headers, body, options);
  if (!stream) return stream;
  const int status = (*stream)->head().status;
  if (status >= 200 && status <= 299) return stream;
  base::Error error = RefusedError(**stream, options);
  (*stream)->Close();
  return std::unexpected(error);
}

base::Result<nlohmann::json> getProviderJSON(const base::Context& ctx, std::string_view url,
                                             const HeaderSet& headers) {
  const base::Context limited = ctx.WithTimeout(kProviderJSONTimeout);
  auto stream = doProviderHTTPRequest(limited, "GET", url, headers, {});
  if (!stream) return std::unexpected(stream.error());
  std::string body = readBodyPrefix(**stream, kMaxProviderJSONBody + 1);
  // A short read means the body failed or ended; a failure shows on the next read.
  if (body.size() <= kMaxProviderJSONBody) {
    char probe[1];
    if (auto more = (*stream)->Read(probe); !more) {
      (*stream)->Close();
      return std::unexpected(more.error().Wrap("read JSON answer"));
    }
  }
  (*stream)->Close();
  if (body.size() > kMaxProviderJSONBody) {
    return base::Fail("read JSON answer: larger than " + std::to_string(kMaxProviderJSONBody) +
                      " bytes");
  }
  if (base::JSONNestingDepth(body, kMaxProviderJSONDepth) > kMaxProviderJSONDepth) {
    return base::Fail("decode JSON answer: nested deeper than " +
                      std::to_string(kMaxProviderJSONDepth) + " levels");
  }
  nlohmann::json value = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return base::Fail("decode JSON answer: not valid JSON");
  return value;
}

std::string readBodyPrefix(platform::http::ResponseStream& stream, std::size_t limit) {
  constexpr std::size_t kPiece = 64 << 10;
  std::string text;
  while (text.size() < limit) {
    const std::size_t size = text.size();
    text.resize(size + std::min(kPiece, limit - size));
    auto n = stream.Read(std::span<char>(text.data() + size, text.size() - size));
    text.resize(size + (n ? *n : 0));
    if (!n || *n == 0) break;
  }
  return text;
}

}  // namespace providers

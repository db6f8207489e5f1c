#pragma once

// The HTTP transport of the model vendors that speak plain HTTP (Anthropic Messages, OpenAI
// Responses): base addresses with an environment override, OpenAI's default header fields, one
// request with bounded retries and the vendors' back-off hints, and a JSON read of a GET
// endpoint. Stateless; safe from any thread.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "base/error.h"
#include "platform/http/stream.h"

namespace providers {

// Header field name to its values; names in canonical form ("Openai-Project"), so names that
// differ only in letter case are one entry.
using HeaderSet = std::map<std::string, std::vector<std::string>>;

// "content-type" -> "Content-Type": the first letter and every letter after a hyphen upper
// case, the rest lower case.
std::string CanonicalHeaderName(std::string_view name);
// Replaces every value of `name` with `value`.
void SetHeader(HeaderSet& headers, std::string_view name, std::string value);

// The variable's value trimmed, without trailing "/", or `fallback` when it is blank.
std::string providerBaseURL(std::string_view variable, std::string_view fallback);

// The header fields the OpenAI client sends on every request, from OPENAI_ORG_ID,
// OPENAI_PROJECT_ID and OPENAI_CUSTOM_HEADERS (one "Name: value" per line).
HeaderSet openAIDefaultHeaders();

// A request refused with a non-2xx answer: "provider request failed (HTTP %d): %s".
inline constexpr base::ErrorKind kProviderHTTPError{"provider request failed"};

// What a vendor's client changes of doProviderHTTPRequest's defaults.
struct ProviderRequestOptions {
  // The User-Agent sent; empty: the client's own.
  std::string user_agent;
  // The error of a refused answer, from its status and the first 8 KiB of its body (cut back
  // to a code point boundary, trimmed); empty: kProviderHTTPError's text.
  std::function<base::Error(int status, std::string_view body)> refused;
};

// Sends the request, up to three attempts with the vendors' retry rules and back-off on the
// context's clock, each with the whole body and the JSON content type and the User-Agent.
// Returns a 2xx answer with its body still open (the caller reads and closes it); otherwise
// the last attempt's error, or the context's cause when it ended first.
base::Result<std::unique_ptr<platform::http::ResponseStream>> doProviderHTTPRequest(
    const base::Context& ctx, std::string_view method, std::string_view url,
    const HeaderSet& headers, std::string_view body, const ProviderRequestOptions& options = {});

// The same exchange with the same retries, but the last attempt's answer is handed back
// whatever its status (body open, the caller reads and closes it), so that a client words a
// refusal its own way. Fails only without an answer: the transport's error (kBadRequest for a
// request that cannot be sent) or the context's cause.
base::Result<std::unique_ptr<platform::http::ResponseStream>> doProviderHTTPExchange(
    const base::Context& ctx, std::string_view method, std::string_view url,
    const HeaderSet& headers, std::string_view body, const ProviderRequestOptions& options = {});

// A GET through doProviderHTTPRequest within 30 s, the whole body decoded as JSON.
base::Result<nlohmann::json> getProviderJSON(const base::Context& ctx, std::string_view url,
                                             const HeaderSet& headers);

// At most `limit` bytes of the body; a failing read ends it early with what came before.
std::string readBodyPrefix(platform::http::ResponseStream& stream, std::size_t limit);

}  // namespace providers

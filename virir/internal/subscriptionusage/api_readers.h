#pragma once

// The readers of the provider API keys configured on the workstation: ElevenLabs, DeepSeek and
// OpenRouter report balance or quota over HTTP and become amount windows; the other keys are
// only reported as configured.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "virir/internal/subscriptionusage/values.h"

namespace subscriptionusage {

// Each request of an API reader ends after this long.
inline constexpr std::chrono::seconds kAPIRequestTimeout{20};
// The most of an answer's body that is read and decoded.
inline constexpr std::size_t kMaxAPIBody = 1 << 20;

// The vendors' public API addresses.
inline constexpr std::string_view kElevenLabsBaseURL = "https://api.elevenlabs.io";
inline constexpr std::string_view kDeepSeekBaseURL = "https://api.deepseek.com";
inline constexpr std::string_view kOpenRouterBaseURL = "https://openrouter.ai";

// Where the API readers send their requests (tests point them at a local server).
struct APIAddresses {
  std::string elevenlabs = std::string(kElevenLabsBaseURL);
  std::string deepseek = std::string(kDeepSeekBaseURL);
  std::string openrouter = std::string(kOpenRouterBaseURL);
};

// Messages of the API entries.
inline constexpr std::string_view kAPIReadFailed = "Could not read API usage. Try again later.";
inline constexpr std::string_view kAPINoAmounts = "The provider did not return usage amounts.";

// One API source of a snapshot.
struct APISource {
  std::string provider;      // "elevenlabs_api", ...
  std::string display_name;  // "ElevenLabs API", ...
  std::string key;           // the key handed to the reader, trimmed
  Reader reader;
};

// The API sources to read, in the snapshot's order, each only when its key is not blank.
std::vector<APISource> configuredAPIs(const std::map<std::string, std::string>& keys,
                                      const APIAddresses& addresses = {});

// GET `address` with the header `header_name: header_value` and "Accept: application/json";
// decodes the first kMaxAPIBody bytes of a 200 answer with `decode`. Always leaves a connection
// status and a message in the entry; returns whether usable JSON was read.
bool readAPIJSON(const base::Context& ctx, const std::string& address, std::string_view header_name,
                 std::string_view header_value, Entry& entry,
                 const std::function<bool(std::string_view body)>& decode);

void unavailableAPI(const base::Context& ctx, const std::string& key, Entry& entry);
void readElevenLabs(const base::Context& ctx, const std::string& base_url, const std::string& key,
                    Entry& entry);
void readDeepSeek(const base::Context& ctx, const std::string& base_url, const std::string& key,
                  Entry& entry);
void readOpenRouter(const base::Context& ctx, const std::string& base_url, const std::string& key,
                    const std::string& management_key, Entry& entry);

}  // namespace subscriptionusage

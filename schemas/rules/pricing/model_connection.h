#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "models/v1/models_types.pb.h"
#include "schemas/rules/pricing/settings_record.h"

namespace rules::pricing {

// Connections written on the command line as comma-separated "provider:source" items, each
// word the name of a value of `ModelProvider` and of `ModelCredentialSource` without its prefix,
// in any letter case ("anthropic:subscription"). White space around an item is ignored and an
// empty text gives no connections. An item that names no value of both enums fails with
// "connection <item> is not provider:source, such as anthropic:subscription". No connection
// carries `available_model_ids`.
base::Result<std::vector<models::v1::ModelConnection>> ParseConnections(std::string_view text);

// Whether a settings record can run on a connection: the providers are equal; a record on the
// subscription needs a subscription connection and any other record an API connection; and the
// connection lists no model ids, or the record's name, trimmed, is not empty and equals one of
// them, trimmed, ignoring letter case.
bool CanRunOn(const SettingsRecord& record, const models::v1::ModelConnection& connection);

// What this Mac holds for reaching the providers.
struct MacModelAccess {
  // The stored API key of each provider that has one; blank keys count as none. Read only while
  // the call runs.
  std::map<models::v1::ModelProvider, std::string_view> api_keys;
  bool gemini_signed_in = false;  // a stored Gemini sign-in also serves Google's API
  bool codex_connected = false;
  bool claude_code_connected = false;
  bool antigravity_connected = false;
  // The models that the desktop application lists for the Codex and Antigravity subscriptions.
  std::vector<std::string> codex_model_ids;
  std::vector<std::string> antigravity_model_ids;
};

// The connections this Mac can serve, provider by provider in the order OpenAI, Anthropic,
// Google, xAI, Groq, DeepSeek, Fireworks, Ollama, OpenRouter: first an API connection when a
// usable credential is stored (Ollama always), then a subscription connection when the
// provider's subscription is connected. Only the OpenAI and Google subscription connections
// carry model ids: the non-blank ids listed for them.
std::vector<models::v1::ModelConnection> ThisMacConnections(const MacModelAccess& access);

}  // namespace rules::pricing

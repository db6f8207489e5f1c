#include "schemas/rules/pricing/model_connection.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/text.h"

namespace rules::pricing {
namespace {

using models::v1::ModelConnection;
using models::v1::ModelCredentialSource;
using models::v1::ModelProvider;

base::Result<ModelConnection> ParseConnection(std::string_view item) {
  const size_t colon = item.find(':');
  ModelProvider provider{};
  ModelCredentialSource source{};
  if (colon == std::string_view::npos ||
      !models::v1::ModelProvider_Parse("MODEL_PROVIDER_" + base::AsciiUpper(item.substr(0, colon)),
                                       &provider) ||
      !models::v1::ModelCredentialSource_Parse(
          "MODEL_CREDENTIAL_SOURCE_" + base::AsciiUpper(item.substr(colon + 1)), &source)) {
    return base::Fail("connection " + std::string(item) +
                      " is not provider:source, such as anthropic:subscription");
  }
  ModelConnection connection;
  connection.set_provider(provider);
  connection.set_credential_source(source);
  return connection;
}

void AddConnection(std::vector<ModelConnection>& connections, ModelProvider provider,
                   ModelCredentialSource source, const std::vector<std::string>* model_ids) {
  ModelConnection& connection = connections.emplace_back();
  connection.set_provider(provider);
  connection.set_credential_source(source);
  if (model_ids == nullptr) return;
  for (const std::string& id : *model_ids) {
    if (!base::TrimAsciiSpace(id).empty()) connection.add_available_model_ids(id);
  }
}

}  // namespace

base::Result<std::vector<ModelConnection>> ParseConnections(std::string_view text) {
  std::vector<ModelConnection> connections;
  if (base::TrimAsciiSpace(text).empty()) return connections;
  while (true) {
    const size_t comma = text.find(',');
    base::Result<ModelConnection> connection =
        ParseConnection(base::TrimAsciiSpace(text.substr(0, comma)));
    if (!connection.has_value()) return std::unexpected(connection.error());
    connections.push_back(*std::move(connection));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return connections;
}

bool CanRunOn(const SettingsRecord& record, const ModelConnection& connection) {
  if (connection.provider() != record.provider) return false;
  const ModelCredentialSource needed =
      EffectiveCredentialSource(record) == models::v1::MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION
          ? models::v1::MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION
          : models::v1::MODEL_CREDENTIAL_SOURCE_API;
  if (connection.credential_source() != needed) return false;
  if (connection.available_model_ids().empty()) return true;
  const std::string_view name = base::TrimAsciiSpace(record.raw_model_name);
  if (name.empty()) return false;
  return std::ranges::any_of(connection.available_model_ids(), [&](const std::string& id) {
    return base::EqualsIgnoringAsciiCase(base::TrimAsciiSpace(id), name);
  });
}

std::vector<ModelConnection> ThisMacConnections(const MacModelAccess& access) {
  constexpr std::array<ModelProvider, 9> kOrder{
      models::v1::MODEL_PROVIDER_OPENAI,    models::v1::MODEL_PROVIDER_ANTHROPIC,
      models::v1::MODEL_PROVIDER_GOOGLE,    models::v1::MODEL_PROVIDER_XAI,
      models::v1::MODEL_PROVIDER_GROQ,      models::v1::MODEL_PROVIDER_DEEPSEEK,
      models::v1::MODEL_PROVIDER_FIREWORKS, models::v1::MODEL_PROVIDER_OLLAMA,
      models::v1::MODEL_PROVIDER_OPENROUTER};
  std::vector<ModelConnection> connections;
  for (const ModelProvider provider : kOrder) {
    const auto key = access.api_keys.find(provider);
    const bool usable_key =
        key != access.api_keys.end() && !base::TrimAsciiSpace(key->second).empty();
    const bool api = usable_key || provider == models::v1::MODEL_PROVIDER_OLLAMA ||
                     (provider == models::v1::MODEL_PROVIDER_GOOGLE && access.gemini_signed_in);
    if (api) AddConnection(connections, provider, models::v1::MODEL_CREDENTIAL_SOURCE_API, nullptr);

    const std::vector<std::string>* model_ids = nullptr;
    bool subscription = false;
    if (provider == models::v1::MODEL_PROVIDER_OPENAI) {
      subscription = access.codex_connected;
      model_ids = &access.codex_model_ids;
    } else if (provider == models::v1::MODEL_PROVIDER_ANTHROPIC) {
      subscription = access.claude_code_connected;
    } else if (provider == models::v1::MODEL_PROVIDER_GOOGLE) {
      subscription = access.antigravity_connected;
      model_ids = &access.antigravity_model_ids;
    }
    if (subscription) {
      AddConnection(connections, provider, models::v1::MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION,
                    model_ids);
    }
  }
  return connections;
}

}  // namespace rules::pricing

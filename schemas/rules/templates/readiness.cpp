#include "schemas/rules/templates/readiness.h"

#include <algorithm>
#include <string>

#include "base/text.h"

namespace rules::templates {

using ::models::v1::ModelCredentialSource;
using ::models::v1::ModelProvider;

std::optional<ModelProvider> ProviderOf(const google::protobuf::Message& record) {
  const auto* type = record.GetDescriptor();
  if (type == ::models::v1::OpenAIModelMetadata::descriptor())
    return ::models::v1::MODEL_PROVIDER_OPENAI;
  if (type == ::models::v1::AnthropicModelMetadata::descriptor()) {
    return ::models::v1::MODEL_PROVIDER_ANTHROPIC;
  }
  if (type == ::models::v1::GeminiModelMetadata::descriptor())
    return ::models::v1::MODEL_PROVIDER_GOOGLE;
  if (type == ::models::v1::GrokModelMetadata::descriptor())
    return ::models::v1::MODEL_PROVIDER_XAI;
  if (type == ::models::v1::GroqModelMetadata::descriptor())
    return ::models::v1::MODEL_PROVIDER_GROQ;
  if (type == ::models::v1::DeepSeekModelMetadata::descriptor()) {
    return ::models::v1::MODEL_PROVIDER_DEEPSEEK;
  }
  if (type == ::models::v1::FireworksModelMetadata::descriptor()) {
    return ::models::v1::MODEL_PROVIDER_FIREWORKS;
  }
  if (type == ::models::v1::OllamaModelMetadata::descriptor())
    return ::models::v1::MODEL_PROVIDER_OLLAMA;
  if (type == ::models::v1::OpenRouterModelMetadata::descriptor()) {
    return ::models::v1::MODEL_PROVIDER_OPENROUTER;
  }
  return std::nullopt;
}

ModelCredentialSource CredentialSourceOf(const google::protobuf::Message& record) {
  const auto* field = record.GetDescriptor()->FindFieldByName("credential_source");
  if (field == nullptr || field->enum_type() != ::models::v1::ModelCredentialSource_descriptor()) {
    return ::models::v1::MODEL_CREDENTIAL_SOURCE_UNSPECIFIED;
  }
  return static_cast<ModelCredentialSource>(record.GetReflection()->GetEnumValue(record, field));
}

bool CanRunOn(const google::protobuf::Message& record,
              const ::models::v1::ModelConnection& connection) {
  const auto provider = ProviderOf(record);
  if (!provider || *provider != connection.provider()) return false;
  const bool subscription =
      CredentialSourceOf(record) == ::models::v1::MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION;
  const auto needed = subscription ? ::models::v1::MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION
                                   : ::models::v1::MODEL_CREDENTIAL_SOURCE_API;
  if (connection.credential_source() != needed) return false;
  if (connection.available_model_ids().empty()) return true;
  const auto* name_field = record.GetDescriptor()->FindFieldByName("raw_model_name");
  const std::string name =
      name_field ? record.GetReflection()->GetString(record, name_field) : std::string();
  const std::string wanted = base::AsciiLower(base::TrimSpace(name));
  if (wanted.empty()) return false;
  return std::any_of(
      connection.available_model_ids().begin(), connection.available_model_ids().end(),
      [&](const std::string& id) { return base::AsciiLower(base::TrimSpace(id)) == wanted; });
}

bool Covered(const google::protobuf::Message& record,
             const google::protobuf::RepeatedPtrField<::models::v1::ModelConnection>& connections) {
  return std::any_of(connections.begin(), connections.end(),
                     [&](const auto& connection) { return CanRunOn(record, connection); });
}

bool VoiceAvailable(const common::v1::VoiceResponseConfig& voice,
                    const google::protobuf::RepeatedField<int>& providers) {
  const auto has = [&](common::v1::VoiceResponseProvider provider) {
    return std::find(providers.begin(), providers.end(), provider) != providers.end();
  };
  switch (voice.synthesizer_case()) {
    case common::v1::VoiceResponseConfig::kSystem:
      return true;
    case common::v1::VoiceResponseConfig::kElevenlabs:
      return has(common::v1::VOICE_RESPONSE_PROVIDER_ELEVENLABS);
    case common::v1::VoiceResponseConfig::kGemini:
      return has(common::v1::VOICE_RESPONSE_PROVIDER_GEMINI);
    default:
      return false;
  }
}

}  // namespace rules::templates

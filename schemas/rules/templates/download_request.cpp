#include "schemas/rules/templates/download_request.h"

#include <algorithm>
#include <array>
#include <utility>

#include <google/protobuf/util/json_util.h>

#include "base/text.h"
#include "schemas/rules/templates/catalogue.h"

namespace rules::templates {

using ::models::v1::ModelProvider;

namespace {

constexpr std::array<std::pair<std::string_view, ModelProvider>, 9> kProviders{{
    {"openai", ::models::v1::MODEL_PROVIDER_OPENAI},
    {"anthropic", ::models::v1::MODEL_PROVIDER_ANTHROPIC},
    {"google", ::models::v1::MODEL_PROVIDER_GOOGLE},
    {"xai", ::models::v1::MODEL_PROVIDER_XAI},
    {"groq", ::models::v1::MODEL_PROVIDER_GROQ},
    {"deepseek", ::models::v1::MODEL_PROVIDER_DEEPSEEK},
    {"fireworks", ::models::v1::MODEL_PROVIDER_FIREWORKS},
    {"ollama", ::models::v1::MODEL_PROVIDER_OLLAMA},
    {"openrouter", ::models::v1::MODEL_PROVIDER_OPENROUTER},
}};

// Calls `each` with every trimmed, non-empty entry of a comma-separated list; stops at the
// first failure.
template <typename Each>
base::Result<void> ForEachEntry(std::string_view text, Each each) {
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view entry = base::TrimSpace(text.substr(0, comma));
    if (!entry.empty()) {
      if (auto result = each(entry); !result) return result;
    }
    if (comma == std::string_view::npos) return {};
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

base::Result<google::protobuf::RepeatedPtrField<::models::v1::ModelConnection>> ParseConnections(
    std::string_view text) {
  google::protobuf::RepeatedPtrField<::models::v1::ModelConnection> connections;
  auto parsed = ForEachEntry(text, [&](std::string_view entry) -> base::Result<void> {
    const std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos) return base::Fail("invalid --connections");
    const std::string provider = base::AsciiLower(base::TrimSpace(entry.substr(0, colon)));
    const std::string source = base::AsciiLower(base::TrimSpace(entry.substr(colon + 1)));
    const auto known = std::find_if(kProviders.begin(), kProviders.end(),
                                    [&](const auto& p) { return p.first == provider; });
    if (known == kProviders.end()) return base::Fail("invalid --connections");
    auto* connection = connections.Add();
    connection->set_provider(known->second);
    if (source == "api") {
      connection->set_credential_source(::models::v1::MODEL_CREDENTIAL_SOURCE_API);
    } else if (source == "subscription") {
      connection->set_credential_source(::models::v1::MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION);
    } else {
      return base::Fail("invalid --connections");
    }
    return {};
  });
  if (!parsed) return std::unexpected(parsed.error());
  return connections;
}

base::Result<google::protobuf::RepeatedField<int>> ParseVoiceProviders(std::string_view text) {
  google::protobuf::RepeatedField<int> providers;
  auto parsed = ForEachEntry(text, [&](std::string_view entry) -> base::Result<void> {
    const std::string name = base::AsciiLower(entry);
    if (name == "gemini") {
      providers.Add(common::v1::VOICE_RESPONSE_PROVIDER_GEMINI);
    } else if (name == "elevenlabs") {
      providers.Add(common::v1::VOICE_RESPONSE_PROVIDER_ELEVENLABS);
    } else {
      return base::Fail("invalid --voice-providers: " + std::string(entry) +
                        " is not gemini or elevenlabs");
    }
    return {};
  });
  if (!parsed) return std::unexpected(parsed.error());
  return providers;
}

base::Result<::templates::v1::DownloadWorkflowTemplateRequest> ParseModelChoicesFile(
    std::string_view json) {
  ::templates::v1::DownloadWorkflowTemplateRequest file;
  if (!google::protobuf::util::JsonStringToMessage(
           google::protobuf::StringPiece(json.data(), json.size()), &file)
           .ok()) {
    return base::Fail("invalid --model-choices-file");
  }
  ::templates::v1::DownloadWorkflowTemplateRequest choices;
  *choices.mutable_model_choices() = file.model_choices();
  *choices.mutable_voice_choices() = file.voice_choices();
  return choices;
}

base::Result<::templates::v1::DownloadWorkflowTemplateRequest> BuildDownloadRequest(
    const DownloadFlags& flags) {
  ::templates::v1::DownloadWorkflowTemplateRequest request;
  if (flags.model_choices_json) {
    auto choices = ParseModelChoicesFile(*flags.model_choices_json);
    if (!choices) return choices;
    request = std::move(*choices);
  }
  auto connections = ParseConnections(flags.connections);
  if (!connections) return std::unexpected(connections.error());
  auto providers = ParseVoiceProviders(flags.voice_providers);
  if (!providers) return std::unexpected(providers.error());
  request.set_template_id(flags.template_id);
  request.set_revision(flags.revision);
  request.set_title(flags.title);
  *request.mutable_available_connections() = std::move(*connections);
  *request.mutable_available_voice_providers() = std::move(*providers);
  auto off = ForEachEntry(flags.voice_response_off, [&](std::string_view id) -> base::Result<void> {
    request.add_voice_response_disabled_output_item_ids(std::string(id));
    return {};
  });
  if (!off) return std::unexpected(off.error());
  request.set_workflow_format_version(kWorkflowFormatVersion);
  return request;
}

}  // namespace rules::templates

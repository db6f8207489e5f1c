#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "templates/v1/templates_api.pb.h"

namespace rules::templates {

// The command line's template download, built from its flags.

// Comma-separated provider:source pairs: the provider as a model provider's name without its
// prefix (openai, anthropic, google, xai, groq, deepseek, fireworks, ollama, openrouter), the
// source "api" or "subscription"; letter case and blanks around entries are ignored, empty
// entries skipped. A malformed pair fails with "invalid --connections".
base::Result<google::protobuf::RepeatedPtrField<::models::v1::ModelConnection>> ParseConnections(
    std::string_view text);

// Comma-separated "gemini" or "elevenlabs"; anything else fails with
// "invalid --voice-providers: <name> is not gemini or elevenlabs".
base::Result<google::protobuf::RepeatedField<int>> ParseVoiceProviders(std::string_view text);

// The picks of a `--model-choices-file`: the request's own protobuf JSON form, of which only
// `modelChoices` and `voiceChoices` are taken. Fails with "invalid --model-choices-file".
base::Result<::templates::v1::DownloadWorkflowTemplateRequest> ParseModelChoicesFile(
    std::string_view json);

struct DownloadFlags {
  std::string template_id;
  std::uint64_t revision = 0;  // 0 for the newest
  std::string title;           // empty keeps the template's
  std::string connections;
  std::string voice_providers;
  std::string voice_response_off;  // comma-separated output item ids
  // The content of the --model-choices-file, when one was given.
  std::optional<std::string> model_choices_json;
};

// The request: the choices from the file, every other field from the flags, and the workflow
// format version this program reads.
base::Result<::templates::v1::DownloadWorkflowTemplateRequest> BuildDownloadRequest(
    const DownloadFlags& flags);

}  // namespace rules::templates

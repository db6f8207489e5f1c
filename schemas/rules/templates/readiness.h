#pragma once

#include <optional>

#include <google/protobuf/message.h>
#include <google/protobuf/repeated_field.h>

#include "common/v1/voice_types.pb.h"
#include "models/v1/models_types.pb.h"

namespace rules::templates {

// Whether the caller can run a model or speak with a voice: the caller's model connections and
// voice providers decide which recommendations a copied workflow gets.

// The provider of a model settings record (any of the nine provider settings messages), or
// nullopt for another message.
std::optional<::models::v1::ModelProvider> ProviderOf(const google::protobuf::Message& record);

// The credential source a settings record asks for: its own `credential_source` for OpenAI,
// Anthropic and Gemini records, unspecified for the providers whose records have none.
::models::v1::ModelCredentialSource CredentialSourceOf(const google::protobuf::Message& record);

// True when the record can run on the connection: the providers are equal; a subscription record
// needs a subscription connection and every other record an API connection; and the connection
// lists no model ids, or the record's trimmed name is not empty and equals one of the trimmed
// ids, ignoring letter case.
bool CanRunOn(const google::protobuf::Message& record,
              const ::models::v1::ModelConnection& connection);

// True when any of the connections covers the record.
bool Covered(const google::protobuf::Message& record,
             const google::protobuf::RepeatedPtrField<::models::v1::ModelConnection>& connections);

// True when the caller can speak with the voice: the system voice needs no provider, an
// ElevenLabs or Gemini voice needs that provider among `providers`, and a config that names no
// synthesizer is no voice.
bool VoiceAvailable(const common::v1::VoiceResponseConfig& voice,
                    const google::protobuf::RepeatedField<int>& providers);

}  // namespace rules::templates

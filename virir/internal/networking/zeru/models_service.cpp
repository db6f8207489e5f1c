#include "virir/internal/networking/zeru/models_service.h"

#include <array>
#include <string_view>
#include <utility>

#include "models/v1/models_admin_api.grpc.pb.h"
#include "models/v1/models_api.grpc.pb.h"
#include "virir/internal/entities/serializers/llm.h"
#include "virir/internal/networking/zeru/call.h"

namespace zeru {

namespace {

namespace mv = models::v1;

struct ProviderFilter {
  std::string_view text;
  mv::ModelProvider provider;
};

// The providers a catalogue listing can be narrowed to. Unlike the provider ids of the admin
// calls, the CLI ids of OpenAI and Google are not here: they list every provider.
constexpr std::array<ProviderFilter, 10> kProviderFilters{{
    {"openai", mv::MODEL_PROVIDER_OPENAI},
    {"anthropic", mv::MODEL_PROVIDER_ANTHROPIC},
    {"google", mv::MODEL_PROVIDER_GOOGLE},
    {"xai", mv::MODEL_PROVIDER_XAI},
    {"groq", mv::MODEL_PROVIDER_GROQ},
    {"deepseek", mv::MODEL_PROVIDER_DEEPSEEK},
    {"fireworks", mv::MODEL_PROVIDER_FIREWORKS},
    {"ollama", mv::MODEL_PROVIDER_OLLAMA},
    {"openrouter", mv::MODEL_PROVIDER_OPENROUTER},
    {"claude-cli", mv::MODEL_PROVIDER_CLAUDE_CLI},
}};

mv::ModelProvider ProviderFilterOf(std::string_view text) {
  for (const ProviderFilter& filter : kProviderFilters) {
    if (filter.text == text) return filter.provider;
  }
  return mv::MODEL_PROVIDER_UNSPECIFIED;
}

template <typename Enum>
void AddAll(google::protobuf::RepeatedField<int>& field, const std::vector<Enum>& values) {
  for (Enum value : values) field.Add(value);
}

entities::Ref<entities::Model> ModelFrom(const serializers::LLMSerializer& serializer, bool present,
                                         const mv::Model& model) {
  return serializer.ModelFromProto(present ? &model : nullptr);
}

}  // namespace

ModelsService::ModelsService(std::shared_ptr<grpc::ChannelInterface> channel,
                             std::shared_ptr<AccessToken> token)
    : client_(services::MakeClient<mv::ModelsAPI>(std::move(channel))), token_(std::move(token)) {}

base::Result<std::vector<entities::Model>> ModelsService::GetModels(
    const base::Context& ctx, const std::string& provider) const {
  mv::GetModelsRequest request;
  request.set_provider(ProviderFilterOf(provider));
  auto response = Call<mv::GetModelsResponse>(client_, "GetModels", request, ctx, *token_);
  if (!response) return std::unexpected(std::move(response).error());
  const serializers::LLMSerializer serializer;
  std::vector<entities::Model> models;
  models.reserve(response->models_size());
  for (const mv::Model& model : response->models()) {
    models.push_back(std::move(*serializer.ModelFromProto(&model)));
  }
  return models;
}

base::Result<std::vector<entities::Model>> ModelsService::GetAllModels(
    const base::Context& ctx) const {
  auto models = GetModels(ctx, "");
  if (!models) return base::Wrap(models, "failed to get models");
  return models;
}

ModelsAdminService::ModelsAdminService(std::shared_ptr<grpc::ChannelInterface> channel,
                                       std::shared_ptr<AccessToken> token)
    : client_(services::MakeClient<mv::ModelsAdminAPI>(std::move(channel))),
      token_(std::move(token)) {}

base::Result<entities::Ref<entities::Model>> ModelsAdminService::CreateModel(
    const base::Context& ctx, const entities::CreateModelParams& params) const {
  const serializers::LLMSerializer serializer;
  mv::CreateModelRequest request;
  request.set_name(params.Name);
  request.set_description(params.Description);
  request.set_provider(serializer.ProviderFromString(params.Provider));
  if (auto pricing = serializer.ModelPricingToProto(params.Pricing.get())) {
    *request.mutable_pricing() = std::move(*pricing);
  }
  request.set_context_limit(params.ContextLimit);
  request.set_model_release_date(params.ReleaseDate);
  AddAll(*request.mutable_input_modalities(),
         serializer.ModelInputModalitiesFromStrings(params.InputModalities));
  AddAll(*request.mutable_response_modalities(),
         serializer.ModelResponseModalitiesFromStrings(params.ResponseModalities));
  request.set_raw_model_name(params.RawModelName);
  if (auto capabilities = serializer.ModelCapabilitiesToProto(params.Capabilities.get())) {
    *request.mutable_capabilities() = std::move(*capabilities);
  }
  auto response = Call<mv::CreateModelResponse>(client_, "CreateModel", request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to create model");
  return ModelFrom(serializer, response->has_model(), response->model());
}

base::Result<entities::Ref<entities::Model>> ModelsAdminService::UpdateModel(
    const base::Context& ctx, const entities::UpdateModelParams& params) const {
  if (params.ModelID.empty()) return base::Fail("model_id is required");
  const serializers::LLMSerializer serializer;
  mv::UpdateModelRequest request;
  mv::Model& model = *request.mutable_model();
  std::vector<std::string> paths;
  if (params.Name) {
    model.set_name(*params.Name);
    paths.emplace_back("name");
  }
  if (params.Description) {
    model.set_description(*params.Description);
    paths.emplace_back("description");
  }
  if (params.Provider) {
    model.set_provider(serializer.ProviderFromString(*params.Provider));
    paths.emplace_back("provider");
  }
  if (params.RawModelName) {
    model.set_raw_model_name(*params.RawModelName);
    paths.emplace_back("raw_model_name");
  }
  if (params.Pricing) {
    if (auto pricing = serializer.ModelPricingToProto(params.Pricing.get())) {
      *model.mutable_pricing() = std::move(*pricing);
    }
    paths.emplace_back("pricing");
  }
  if (params.ContextLimit) {
    model.set_context_limit(*params.ContextLimit);
    paths.emplace_back("context_limit");
  }
  if (params.InputModalities) {
    AddAll(*model.mutable_input_modalities(),
           serializer.ModelInputModalitiesFromStrings(*params.InputModalities));
    paths.emplace_back("input_modalities");
  }
  if (params.ResponseModalities) {
    AddAll(*model.mutable_response_modalities(),
           serializer.ModelResponseModalitiesFromStrings(*params.ResponseModalities));
    paths.emplace_back("response_modalities");
  }
  if (params.ModelReleaseDate) {
    model.set_model_release_date(*params.ModelReleaseDate);
    paths.emplace_back("model_release_date");
  }
  if (params.Capabilities) {
    if (auto capabilities = serializer.ModelCapabilitiesToProto(params.Capabilities.get())) {
      *model.mutable_capabilities() = std::move(*capabilities);
    }
    paths.emplace_back("capabilities");
  }
  if (paths.empty()) {
    return base::Fail("no fields provided for update; at least one field must be specified");
  }
  request.set_model_id(params.ModelID);
  for (const std::string& path : paths) request.mutable_update_mask()->add_paths(path);
  auto response = Call<mv::UpdateModelResponse>(client_, "UpdateModel", request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to update model");
  return ModelFrom(serializer, response->has_model(), response->model());
}

base::Result<void> ModelsAdminService::DeleteModel(const base::Context& ctx,
                                                   const std::string& model_id) const {
  if (model_id.empty()) return base::Fail("model_id is required");
  mv::DeleteModelRequest request;
  request.set_model_id(model_id);
  auto response = Call<mv::DeleteModelResponse>(client_, "DeleteModel", request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to delete model");
  return {};
}

}  // namespace zeru

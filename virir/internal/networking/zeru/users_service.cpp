#include "virir/internal/networking/zeru/users_service.h"

#include <utility>

#include "users/v1/users_api.grpc.pb.h"
#include "virir/internal/entities/serializers/workflow.h"
#include "virir/internal/networking/zeru/call.h"

namespace zeru {

namespace uv = users::v1;

UsersService::UsersService(std::shared_ptr<grpc::ChannelInterface> channel,
                           std::shared_ptr<AccessToken> token)
    : client_(services::MakeClient<uv::UsersAPI>(std::move(channel))), token_(std::move(token)) {}

base::Result<entities::Ref<entities::VoiceInputTransformConfig>>
UsersService::GetCodingVoiceInputConfig(const base::Context& ctx) const {
  const uv::GetCodingVoiceInputConfigRequest request;
  auto response = Call<uv::GetCodingVoiceInputConfigResponse>(client_, "GetCodingVoiceInputConfig",
                                                              request, ctx, *token_);
  if (!response) return std::unexpected(std::move(response).error());
  if (!response->has_config() || !response->config().has_transform()) {
    return entities::Ref<entities::VoiceInputTransformConfig>();
  }
  return serializers::Serializer().VoiceInputTransformFromProto(&response->config().transform());
}

base::Result<std::optional<entities::CodingVoiceResponseConfig>>
UsersService::GetCodingVoiceResponseConfig(const base::Context& ctx) const {
  const uv::GetCodingVoiceResponseConfigRequest request;
  auto response = Call<uv::GetCodingVoiceResponseConfigResponse>(
      client_, "GetCodingVoiceResponseConfig", request, ctx, *token_);
  if (!response) return std::unexpected(std::move(response).error());
  if (!response->has_config()) return std::optional<entities::CodingVoiceResponseConfig>();
  const uv::CodingVoiceResponseConfig& config = response->config();
  entities::CodingVoiceResponseConfig result;
  result.Response =
      serializers::VoiceResponseFromProto(config.has_response() ? &config.response() : nullptr);
  result.InstructionDocumentID = config.instruction_document_id();
  return std::optional<entities::CodingVoiceResponseConfig>(std::move(result));
}

base::Result<std::vector<entities::VoiceTranscriptCorrection>> UsersService::Corrections(
    const base::Context& ctx, const uv::GetRecentVoiceTranscriptCorrectionsRequest& request) const {
  auto response = Call<uv::GetRecentVoiceTranscriptCorrectionsResponse>(
      client_, "GetRecentVoiceTranscriptCorrections", request, ctx, *token_);
  if (!response) return std::unexpected(std::move(response).error());
  std::vector<entities::VoiceTranscriptCorrection> corrections;
  corrections.reserve(response->corrections_size());
  for (const uv::VoiceTranscriptCorrection& correction : response->corrections()) {
    corrections.push_back({.RawTranscript = correction.raw_transcript(),
                           .TransformedText = correction.transformed_text(),
                           .CorrectedText = correction.corrected_text()});
  }
  return corrections;
}

base::Result<std::vector<entities::VoiceTranscriptCorrection>>
UsersService::GetRecentVoiceTranscriptCorrections(const base::Context& ctx,
                                                  const std::string& workflow_id) const {
  uv::GetRecentVoiceTranscriptCorrectionsRequest request;
  request.set_workflow_id(workflow_id);
  return Corrections(ctx, request);
}

base::Result<std::vector<entities::VoiceTranscriptCorrection>>
UsersService::GetRecentCodingVoiceTranscriptCorrections(const base::Context& ctx,
                                                        const std::string& workstation_id,
                                                        const std::string& repo_key) const {
  uv::GetRecentVoiceTranscriptCorrectionsRequest request;
  request.set_workstation_id(workstation_id);
  request.set_repo_key(repo_key);
  return Corrections(ctx, request);
}

base::Result<uv::GetWebAccountResponse> UsersService::GetWebAccount(
    const base::Context& ctx) const {
  const uv::GetWebAccountRequest request;
  return Call<uv::GetWebAccountResponse>(client_, "GetWebAccount", request, ctx, *token_);
}

base::Result<std::optional<uv::User>> UsersService::GetMe(const base::Context& ctx) const {
  const uv::GetMeRequest request;
  auto response = Call<uv::GetMeResponse>(client_, "GetMe", request, ctx, *token_);
  if (!response) return base::Wrap(response, "GetMe");
  if (!response->has_user()) return std::optional<uv::User>();
  return std::optional<uv::User>(std::move(*response->mutable_user()));
}

}  // namespace zeru

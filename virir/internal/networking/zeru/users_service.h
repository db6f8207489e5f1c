#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "schemas/services/client.h"
#include "users/v1/users_api.pb.h"
#include "users/v1/users_types.pb.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/workflow.h"
#include "virir/internal/networking/zeru/access_token.h"

namespace zeru {

// The agent's client of the users service: the signed-in user, the account and the voice
// settings of coding threads and workflow sessions. Answers without data are not errors: an
// absent configuration or user gives a null or empty result.
class UsersService {
 public:
  UsersService(std::shared_ptr<grpc::ChannelInterface> channel, std::shared_ptr<AccessToken> token);

  // The transform of the coding voice input; null when the user has no configuration or it has
  // no transform. A failed call is returned unchanged.
  base::Result<entities::Ref<entities::VoiceInputTransformConfig>> GetCodingVoiceInputConfig(
      const base::Context& ctx) const;
  // Absent when the user has no configuration. A failed call is returned unchanged.
  base::Result<std::optional<entities::CodingVoiceResponseConfig>> GetCodingVoiceResponseConfig(
      const base::Context& ctx) const;
  // The recent corrections of a workflow's voice input, in the server's order. A failed call is
  // returned unchanged.
  base::Result<std::vector<entities::VoiceTranscriptCorrection>>
  GetRecentVoiceTranscriptCorrections(const base::Context& ctx,
                                      const std::string& workflow_id) const;
  // The same for a coding thread, keyed by workstation and repository.
  base::Result<std::vector<entities::VoiceTranscriptCorrection>>
  GetRecentCodingVoiceTranscriptCorrections(const base::Context& ctx,
                                            const std::string& workstation_id,
                                            const std::string& repo_key) const;
  // The answer as received. A failed call is returned unchanged.
  base::Result<users::v1::GetWebAccountResponse> GetWebAccount(const base::Context& ctx) const;
  // The signed-in user, absent when the answer carries none. "GetMe: %w".
  base::Result<std::optional<users::v1::User>> GetMe(const base::Context& ctx) const;

 private:
  base::Result<std::vector<entities::VoiceTranscriptCorrection>> Corrections(
      const base::Context& ctx,
      const users::v1::GetRecentVoiceTranscriptCorrectionsRequest& request) const;

  services::Client client_;
  std::shared_ptr<AccessToken> token_;
};

}  // namespace zeru

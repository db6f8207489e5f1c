#include "virir/internal/agents/llms/chatgpt_subscription.h"

#include "virir/internal/config/credentials.h"

namespace llms {

base::Result<providers::SubscriptionToken> requestChatGPTSubscriptionToken(
    const base::Context& ctx, config::CredentialChannel& channel) {
  base::Result<std::shared_ptr<config::OpenAIChatGPTOAuthCredentials>> credentials =
      config::RequestOpenAIChatGPTOAuth(ctx, channel);
  if (!credentials) return std::unexpected(credentials.error());
  return providers::SubscriptionToken{.access_token = (*credentials)->AccessToken,
                                      .expires_at = (*credentials)->ExpiresAt};
}

}  // namespace llms

#pragma once

// Renewal of the user's ChatGPT subscription token through the desktop app.

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/subscription.h"
#include "virir/internal/config/credential_channel.h"

namespace llms {

// Asks the desktop app for fresh ChatGPT subscription credentials and returns their access
// token and expiry, or the request's error (config::RequestOpenAIChatGPTOAuth). The refresh
// operation the manager hands to the OpenAI client.
base::Result<providers::SubscriptionToken> requestChatGPTSubscriptionToken(
    const base::Context& ctx,
    config::CredentialChannel& channel = config::CredentialChannel::Process());

}  // namespace llms

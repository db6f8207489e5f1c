#pragma once

// Renewal of a subscription's access token.

#include <functional>
#include <string>

#include "base/context.h"
#include "base/error.h"

namespace providers {

// A renewed subscription access token and its expiry as the credential source wrote it.
struct SubscriptionToken {
  std::string access_token;
  std::string expires_at;
};

// Renews a subscription's access token (the OpenAI client calls it to renew a ChatGPT
// subscription token); the error tells why no token came.
using RefreshSubscriptionFunc =
    std::function<base::Result<SubscriptionToken>(const base::Context& ctx)>;

}  // namespace providers

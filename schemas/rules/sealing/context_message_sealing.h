#pragma once

#include "base/error.h"
#include "llm/v1/llm_types.pb.h"
#include "schemas/rules/sealing/keyring.h"
#include "schemas/rules/sealing/sealed_content.h"

namespace rules::sealing {

// Seals a saved chat message of an LLM call whole, in the context-message scope. Only
// `sealed_refs` (the media ids it mentions, when there are any) stays in clear beside `sealed`.
// A message that is already sealed is returned unchanged.
base::Result<llm::v1::LLMChatMessage> SealContextMessage(const llm::v1::LLMChatMessage& message,
                                                         const Keyring& keyring,
                                                         const NonceSource& nonce);

// The message in clear: unchanged when it is not sealed, else the sealed message.
base::Result<llm::v1::LLMChatMessage> OpenContextMessage(const llm::v1::LLMChatMessage& message,
                                                         const Keyring& keyring);

}  // namespace rules::sealing

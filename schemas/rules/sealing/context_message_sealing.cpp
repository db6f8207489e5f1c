#include "schemas/rules/sealing/context_message_sealing.h"

#include "schemas/rules/sealing/scope.h"
#include "schemas/rules/sealing/sealed_refs.h"

namespace rules::sealing {

using llm::v1::LLMChatMessage;

base::Result<LLMChatMessage> SealContextMessage(const LLMChatMessage& message,
                                                const Keyring& keyring, const NonceSource& nonce) {
  if (message.has_sealed()) return message;
  LLMChatMessage whole = message;
  whole.clear_sealed_refs();
  auto sealed = Seal(keyring, ContextMessageScope(), whole, nonce);
  if (!sealed) return std::unexpected(sealed.error());
  LLMChatMessage out;
  *out.mutable_sealed() = std::move(*sealed);
  if (auto refs = MakeSealedRefs(CollectMediaIds(whole), {})) {
    *out.mutable_sealed_refs() = std::move(*refs);
  }
  return out;
}

base::Result<LLMChatMessage> OpenContextMessage(const LLMChatMessage& message,
                                                const Keyring& keyring) {
  if (!message.has_sealed()) return message;
  return Open<LLMChatMessage>(keyring, ContextMessageScope(), message.sealed());
}

}  // namespace rules::sealing

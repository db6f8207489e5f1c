// Reads one line of the Antigravity CLI as the back-end does: the message, then its session
// update, prompt answer, session answer or request, and the answer a request gets.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "virir/internal/agents/llms/providers/antigravity_prompt.h"
#include "virir/internal/utils/acp/message.h"
#include "virir/internal/utils/acp/session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  base::Result<acp::Message> message = acp::DecodeMessage(line);
  if (!message) return 0;
  (void)acp::DecodeMessage(acp::EncodeMessage(*message));
  if (!message->Params.empty()) {
    (void)providers::parseAntigravityUpdate(message->Params);
  }
  if (message->IsRequest()) (void)acp::EncodeMessage(providers::antigravityDecline(*message));
  if (!message->Result.empty()) {
    (void)providers::parseAntigravityPromptResult(message->Result);
    (void)acp::DecodeInitialized(message->Result);
    (void)acp::DecodeSession(message->Result);
  }
  return 0;
}

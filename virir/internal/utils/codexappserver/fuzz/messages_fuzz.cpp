// Decodes one line of the Codex app server as a message and, when it decodes, checks that its
// encoding decodes to the same message.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "virir/internal/utils/codexappserver/message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  base::Result<codexappserver::Message> message = codexappserver::DecodeMessage(line);
  if (!message) return 0;
  base::Result<codexappserver::Message> again =
      codexappserver::DecodeMessage(codexappserver::EncodeMessage(*message));
  if (!again || again->ID != message->ID || again->Method != message->Method ||
      again->Params != message->Params || again->Result != message->Result ||
      again->Error.has_value() != message->Error.has_value()) {
    std::abort();
  }
  return 0;
}

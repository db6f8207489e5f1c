#include "virir/internal/utils/acp/message.h"

namespace acp {

base::Result<Message> DecodeMessage(std::string_view line) {
  return jsonrpc::DecodeMessage(line, kFraming);
}

std::string EncodeMessage(const Message& message) {
  return jsonrpc::EncodeMessage(message, kFraming);
}

}  // namespace acp

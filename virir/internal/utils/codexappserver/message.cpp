#include "virir/internal/utils/codexappserver/message.h"

namespace codexappserver {

base::Result<Message> DecodeMessage(std::string_view line) {
  return jsonrpc::DecodeMessage(line, kFraming);
}

std::string EncodeMessage(const Message& message) {
  return jsonrpc::EncodeMessage(message, kFraming);
}

}  // namespace codexappserver

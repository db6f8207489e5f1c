#pragma once

#include <google/protobuf/message.h>

#include <functional>

namespace zeru {

// Calls `visitor` on `message` and, while it answers true, on the messages inside it: each
// set singular message field, each element of a repeated message field in order, and each
// message value of a map field. The visitor may change the message it is given (and then
// answer whether to look inside what it left). Does nothing for a null message.
void walkProtoMessages(google::protobuf::Message* message,
                       const std::function<bool(google::protobuf::Message&)>& visitor);

}  // namespace zeru

#pragma once

// Messages written in protobuf text format, so that test fixtures read like the data they stand
// for. For tests only; text that does not parse throws, which the test reports as a failure.

#include <google/protobuf/text_format.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace testkit {

template <typename Message>
Message ParseTextProto(std::string_view text) {
  Message message;
  if (!google::protobuf::TextFormat::ParseFromString(std::string(text), &message)) {
    throw std::invalid_argument("not a " + message.GetTypeName() +
                                " in text format: " + std::string(text));
  }
  return message;
}

}  // namespace testkit

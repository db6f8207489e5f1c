#pragma once

#include <string>

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

namespace rules::pricing::testing {

// A message written in protobuf text format, so that fixtures read like the catalogue's data.
template <typename Message>
Message Parse(const std::string& text) {
  Message message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
  return message;
}

}  // namespace rules::pricing::testing

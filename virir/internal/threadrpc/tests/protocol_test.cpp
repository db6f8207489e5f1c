#include "virir/internal/threadrpc/protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace threadrpc {
namespace {

std::string RequestBytes(std::uint32_t version, const std::string& method, std::uint64_t seq) {
  v1::Request request;
  request.set_version(version);
  request.set_method(method);
  request.set_seq(seq);
  request.set_argument("arg");
  return request.SerializeAsString();
}

TEST(FrameBufferTest, SplitsAStreamIntoFramesWhateverPiecesItArrivesIn) {
  const std::string stream = EncodeFrame("first") + EncodeFrame("") + EncodeFrame("third");
  for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
    FrameBuffer frames;
    std::vector<std::string> got;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      frames.Append(std::string_view(stream).substr(at, piece));
      for (;;) {
        auto next = frames.Next();
        ASSERT_TRUE(next.has_value());
        if (!next->has_value()) break;
        got.push_back(**next);
      }
    }
    EXPECT_EQ(got, (std::vector<std::string>{"first", "", "third"})) << "pieces of " << piece;
    EXPECT_EQ(frames.pending(), 0u);
  }
}

TEST(FrameBufferTest, LengthIsBigEndianAndCappedAt64MiB) {
  EXPECT_EQ(EncodeFrame("ab"), std::string("\0\0\0\2ab", 6));

  FrameBuffer at_cap;
  at_cap.Append(std::string("\x04\x00\x00\x00", 4));  // exactly 64 MiB announced: waits for it
  auto waiting = at_cap.Next();
  ASSERT_TRUE(waiting.has_value());
  EXPECT_FALSE(waiting->has_value());

  FrameBuffer over;
  over.Append(std::string("\x04\x00\x00\x01", 4));  // one byte over
  auto refused = over.Next();
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().Is(kProtocolError));
  EXPECT_EQ(refused.error().message(), "a frame of 67108865 bytes exceeds the limit of 67108864");
}

TEST(DecodeRequestTest, AnswersWhatItCannotRunWithAProtocolError) {
  const auto known = [](const std::string& method) { return method == "Token.Current"; };
  struct Case {
    const char* name;
    std::string frame;
    std::string error;  // empty: the request is run
    std::uint64_t seq;
  } cases[] = {
      {"known", RequestBytes(1, "Token.Current", 5), "", 5},
      {"unknown method", RequestBytes(1, "Token.Other", 6), "unknown method \"Token.Other\"", 6},
      {"quoted method", RequestBytes(1, "a\"b\n", 7), "unknown method \"a\\\"b\\n\"", 7},
      {"other version", RequestBytes(2, "Token.Current", 8),
       "unsupported protocol version 2 (this socket speaks version 1)", 8},
      {"no version", RequestBytes(0, "Token.Current", 9),
       "unsupported protocol version 0 (this socket speaks version 1)", 9},
      {"undecodable", std::string("\xff\xff\xff", 3), "undecodable request", 0},
  };
  for (const Case& c : cases) {
    const Decoded decoded = DecodeRequest(c.frame, known);
    if (c.error.empty()) {
      ASSERT_TRUE(decoded.request.has_value()) << c.name;
      EXPECT_FALSE(decoded.reply.has_value()) << c.name;
      EXPECT_EQ(decoded.request->seq(), c.seq);
      EXPECT_EQ(decoded.request->argument(), "arg");
      continue;
    }
    ASSERT_TRUE(decoded.reply.has_value()) << c.name;
    EXPECT_FALSE(decoded.request.has_value()) << c.name;
    EXPECT_TRUE(decoded.reply->protocol_error()) << c.name;
    EXPECT_EQ(decoded.reply->error(), c.error) << c.name;
    EXPECT_EQ(decoded.reply->seq(), c.seq) << c.name;
    EXPECT_TRUE(decoded.reply->result().empty()) << c.name;
  }
}

}  // namespace
}  // namespace threadrpc

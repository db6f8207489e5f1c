#include "virir/internal/agents/llms/providers/chat_completions_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace providers {
namespace {

// A byte source over `text` in pieces of `piece` bytes, then `error` (when set) instead of the end.
boundedLineReader::ByteSource Source(std::string text, std::size_t piece,
                                     std::optional<std::string> error = std::nullopt) {
  auto rest = std::make_shared<std::string>(std::move(text));
  return [rest, piece, error](std::span<char> buffer) -> base::Result<std::size_t> {
    if (rest->empty() && error) return base::Fail(*error);
    const std::size_t n = std::min({piece, buffer.size(), rest->size()});
    std::copy_n(rest->data(), n, buffer.data());
    rest->erase(0, n);
    return n;
  };
}

// Every chunk until the end, or the error's text as the last entry.
std::vector<std::string> Chunks(const std::string& body, chatStreamFraming framing,
                                std::size_t max_line = 64 << 10, std::size_t piece = 7) {
  chatCompletionsStream stream(Source(body, piece), framing, 16, max_line);
  std::vector<std::string> chunks;
  for (;;) {
    auto next = stream.NextChunk();
    if (!next) {
      chunks.push_back("error: " + next.error().message());
      return chunks;
    }
    if (!*next) return chunks;
    chunks.emplace_back(**next);
  }
}

TEST(ChatCompletionsStreamTest, LinesAsEachVendorFramesThem) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> trimmed;
    std::vector<std::string> strict;
  };
  const std::vector<Case> cases = {
      {"events with blank lines between",
       "data: {\"a\":1}\n\ndata: {\"b\":2}\n\n",
       {"{\"a\":1}", "{\"b\":2}"},
       {"{\"a\":1}", "{\"b\":2}"}},
      {"carriage returns end lines",
       "data: {\"a\":1}\r\n\r\ndata: [DONE]\r\n",
       {"{\"a\":1}"},
       {"{\"a\":1}"}},
      {"no space after the colon", "data:{\"a\":1}\n", {"{\"a\":1}"}, {}},
      {"spaces around the line", "  data:  {\"a\":1}  \n", {"{\"a\":1}"}, {}},
      {"two spaces after the colon", "data:  {\"a\":1}\n", {"{\"a\":1}"}, {" {\"a\":1}"}},
      {"other fields and comments", ": keep-alive\nevent: chunk\nid: 7\ndata: x\n", {"x"}, {"x"}},
      {"empty data", "data:\ndata: \ndata:   \n", {}, {"", "  "}},
      {"reading stops at [DONE]", "data: 1\ndata: [DONE]\ndata: 2\n", {"1"}, {"1"}},
      {"[DONE] with spaces", "data:  [DONE] \ndata: 2\n", {}, {" [DONE] ", "2"}},
      {"a last line without a line feed", "data: 1\ndata: 2", {"1", "2"}, {"1", "2"}},
      {"an empty body", "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Chunks(c.body, chatStreamFraming::kTrimmed), c.trimmed);
    EXPECT_EQ(Chunks(c.body, chatStreamFraming::kStrict), c.strict);
  }
}

TEST(ChatCompletionsStreamTest, LinesAreBoundWhileReading) {
  constexpr std::size_t kMax = 64 << 10;
  const std::string prefix = "data: ";
  const std::string fits = prefix + std::string(kMax - prefix.size(), 'x');
  const std::string over = fits + "x";
  for (const std::size_t piece : {std::size_t{1000}, kMax + 5}) {
    SCOPED_TRACE(piece);
    // Exactly the bound passes, with or without a carriage return or a line feed after it.
    EXPECT_EQ(
        Chunks(fits + "\r\n" + fits + "\n" + fits, chatStreamFraming::kStrict, kMax, piece).size(),
        3u);
    for (const std::string& tail : {std::string("\n"), std::string("\r\n"), std::string()}) {
      const std::vector<std::string> chunks =
          Chunks("data: 1\n" + over + tail + "data: 2\n", chatStreamFraming::kStrict, kMax, piece);
      ASSERT_EQ(chunks.size(), 2u);
      EXPECT_EQ(chunks[0], "1");
      EXPECT_EQ(chunks[1], "error: event stream line longer than 65536 bytes");
    }
  }
  // A long line that never ends fails once the bound is passed, without reading further.
  std::size_t read = 0;
  chatCompletionsStream endless(
      [&](std::span<char> buffer) -> base::Result<std::size_t> {
        std::fill(buffer.begin(), buffer.end(), 'x');
        read += buffer.size();
        return buffer.size();
      },
      chatStreamFraming::kTrimmed, 1024, kMax);
  auto next = endless.NextChunk();
  ASSERT_FALSE(next);
  EXPECT_TRUE(next.error().Is(kEventLineTooLong));
  EXPECT_LE(read, kMax + 2);
  EXPECT_FALSE(endless.NextChunk());  // the error stays
}

TEST(ChatCompletionsStreamTest, ReadErrorsComeBackUnchanged) {
  chatCompletionsStream stream(Source("data: 1\ndata: 2", 4, "connection reset"),
                               chatStreamFraming::kTrimmed, 16, 1024);
  auto first = stream.NextChunk();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(**first, "1");
  auto second = stream.NextChunk();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "connection reset");
}

TEST(ChatCompletionsStreamTest, DeltasInArrivalOrderWithoutEmptyFragments) {
  chatStreamText text;
  std::vector<std::pair<StreamDeltaType, std::string>> deltas;
  const DeltaCallback on_delta = [&](const StreamDelta& delta) {
    deltas.emplace_back(delta.Type, delta.Text);
  };
  appendChatStreamDelta(text, "Let me", "", on_delta);
  appendChatStreamDelta(text, " see.", "Hello", on_delta);
  appendChatStreamDelta(text, "", "", on_delta);
  appendChatStreamDelta(text, "", ", you.", nullptr);
  EXPECT_EQ(text.thinking, "Let me see.");
  EXPECT_EQ(text.response, "Hello, you.");
  EXPECT_EQ(deltas, (std::vector<std::pair<StreamDeltaType, std::string>>{
                        {StreamDeltaType::Thinking, "Let me"},
                        {StreamDeltaType::Thinking, " see."},
                        {StreamDeltaType::Text, "Hello"}}));
}

}  // namespace
}  // namespace providers

#include "virir/internal/agents/llms/providers/sse_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace providers {
namespace {

// A source handing out `text` at most `piece` bytes at a time.
providerSSEReader::ByteSource FromText(std::string text, std::size_t piece) {
  return [text = std::move(text), piece,
          at = std::size_t{0}](std::span<char> buffer) mutable -> base::Result<std::size_t> {
    const std::size_t n = std::min({piece, buffer.size(), text.size() - at});
    std::copy_n(text.data() + at, n, buffer.data());
    at += n;
    return n;
  };
}

// Every event until the end, or the error.
base::Result<std::vector<std::string>> ReadEvents(providerSSEReader& reader) {
  std::vector<std::string> events;
  for (;;) {
    auto next = reader.Next();
    if (!next) return std::unexpected(next.error());
    if (!*next) return events;
    events.push_back(**next);
  }
}

TEST(ProviderSSEReader, Events) {
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"data with and without a space", "event: delta\ndata: one\ndata:two\n\n", {"one\ntwo"}},
      {"only one space dropped", "data:  indented\n\n", {" indented"}},
      {"line ends with CRLF", "data: a\r\n\r\ndata: b\r\nid: 7\r\n\r\n", {"a", "b"}},
      {"comments and empty lines only", ": keep-alive\n\n:\n\n\n", {}},
      {"half event at the end", "data: whole\n\ndata: half\n", {"whole"}},
      {"half line at the end", "data: whole\n\ndata: ha", {"whole"}},
      {"[DONE] is an event", "data: {\"x\":1}\n\ndata: [DONE]\n\n", {"{\"x\":1}", "[DONE]"}},
      {"a data field without a colon", "data\n\n", {""}},
      {"other fields skipped", "id: 1\nretry: 50\nevent: x\ndatum: no\n\n", {}},
      {"empty lines before an event", "\n\n\ndata: late\n\n", {"late"}},
      {"carriage return inside a line", "data: a\rb\n\n", {"a\rb"}},
      {"colon in the value", "data: {\"k\": \"v\"}\n\n", {"{\"k\": \"v\"}"}},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, c.stream.size() + 1}) {
      providerSSEReader reader(FromText(c.stream, piece));
      auto events = ReadEvents(reader);
      ASSERT_TRUE(events) << c.name << ": " << events.error().message();
      EXPECT_EQ(*events, c.events) << c.name << " in pieces of " << piece;
      // The end stays the end.
      auto again = reader.Next();
      ASSERT_TRUE(again);
      EXPECT_FALSE(*again);
    }
  }
}

TEST(ProviderSSEReader, LinesUpToTheLimit) {
  constexpr std::size_t kMax = providerSSEReader::kMaxLine;
  // A comment line of exactly the limit (with CRLF) is read past.
  {
    std::string stream = ":" + std::string(kMax - 1, 'c') + "\r\n\r\ndata: ok\n\n";
    providerSSEReader reader(FromText(std::move(stream), 1 << 20));
    auto events = ReadEvents(reader);
    ASSERT_TRUE(events) << events.error().message();
    EXPECT_EQ(*events, std::vector<std::string>{"ok"});
  }
  // One byte more ends the stream with the error, also when no line feed ever comes.
  for (const std::string end : {"\n\n", ""}) {
    std::string stream = "data: first\n\ndata:" + std::string(kMax - 4, 'd') + end;
    providerSSEReader reader(FromText(std::move(stream), 1 << 20));
    auto first = reader.Next();
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(**first, "first");
    auto next = reader.Next();
    ASSERT_FALSE(next);
    EXPECT_TRUE(next.error().Is(kEventLineTooLong)) << next.error().message();
    EXPECT_FALSE(reader.Next());
  }
}

TEST(ProviderSSEReader, SourceErrorsAndOversizedEvents) {
  static constexpr base::ErrorKind kCut{"cut"};
  int calls = 0;
  providerSSEReader cut([&](std::span<char> buffer) -> base::Result<std::size_t> {
    if (calls++ > 0) return base::Fail(kCut, "connection reset");
    const std::string_view text = "data: a\n\ndata: half\n";
    std::copy(text.begin(), text.end(), buffer.begin());
    return text.size();
  });
  auto first = cut.Next();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(**first, "a");
  auto next = cut.Next();
  ASSERT_FALSE(next);
  EXPECT_TRUE(next.error().Is(kCut));

  // Data lines of 1 MiB that never end their event: the reader stops at its bound.
  const std::string line = "data: " + std::string(1 << 20, 'x') + "\n";
  std::size_t at = 0;
  providerSSEReader endless([&](std::span<char> buffer) -> base::Result<std::size_t> {
    const std::size_t n = std::min(buffer.size(), line.size() - at);
    std::copy_n(line.data() + at, n, buffer.data());
    at = (at + n) % line.size();
    return n;
  });
  next = endless.Next();
  ASSERT_FALSE(next);
  EXPECT_TRUE(next.error().Is(kEventTooLarge)) << next.error().message();
}

}  // namespace
}  // namespace providers

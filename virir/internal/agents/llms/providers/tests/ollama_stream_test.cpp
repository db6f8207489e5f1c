#include "virir/internal/agents/llms/providers/ollama_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace providers {
namespace {

// A body handed over `piece` bytes at a time.
ollamaLineReader::ByteSource Source(std::string body, std::size_t piece) {
  return [body = std::move(body), piece,
          at = std::size_t{0}](std::span<char> buffer) mutable -> base::Result<std::size_t> {
    const std::size_t n = std::min({buffer.size(), body.size() - at, piece});
    std::copy_n(body.data() + at, n, buffer.data());
    at += n;
    return n;
  };
}

// Every line of the body, or the error's text as the last entry.
std::vector<std::string> Lines(std::string body, std::size_t piece, std::size_t max_line) {
  ollamaLineReader reader(Source(std::move(body), piece), max_line);
  std::vector<std::string> lines;
  for (;;) {
    auto line = reader.Next();
    if (!line) {
      lines.push_back("error: " + line.error().message());
      // Failed once, failed for good.
      EXPECT_FALSE(reader.Next());
      return lines;
    }
    if (!*line) return lines;
    lines.emplace_back(**line);
  }
}

TEST(OllamaLineReaderTest, SplitsLinesAcrossReadsWithinTheBound) {
  using Strings = std::vector<std::string>;
  const struct {
    std::string body;
    std::size_t max_line;
    Strings lines;
  } cases[] = {
      {"", 8, {}},
      {"a\nbb\n\nccc", 8, {"a", "bb", "", "ccc"}},
      {"a\r\nb\n", 8, {"a\r", "b"}},
      {"12345678\n", 8, {"12345678"}},
      {"12345678", 8, {"12345678"}},
      {"ok\n123456789\nlater\n", 8, {"ok", "error: Ollama stream line longer than 8 bytes"}},
      {"ok\n123456789", 8, {"ok", "error: Ollama stream line longer than 8 bytes"}},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
      EXPECT_EQ(Lines(c.body, piece, c.max_line), c.lines) << c.body << " in pieces of " << piece;
    }
  }
}

TEST(OllamaLineReaderTest, GrowsPastItsFirstBufferUpToTheLimit) {
  const std::string long_line(ollamaLineReader::kInitialBuffer * 3, 'x');
  EXPECT_EQ(Lines(long_line + "\nend\n", 1000, ollamaLineReader::kMaxLine),
            (std::vector<std::string>{long_line, "end"}));
  const std::string at_limit(ollamaLineReader::kMaxLine, 'y');
  auto lines = Lines(at_limit + "\n", std::size_t{1} << 20, ollamaLineReader::kMaxLine);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), ollamaLineReader::kMaxLine);
  lines = Lines(at_limit + "y\n", std::size_t{1} << 20, ollamaLineReader::kMaxLine);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"error: Ollama stream line longer than 16777216 bytes"}));
}

TEST(OllamaLineReaderTest, TheSourcesErrorEndsTheReading) {
  int calls = 0;
  ollamaLineReader reader([&calls](std::span<char> buffer) -> base::Result<std::size_t> {
    if (calls++ == 0) {
      const std::string_view first = "a\nb";
      std::copy(first.begin(), first.end(), buffer.data());
      return first.size();
    }
    return base::Fail("connection reset");
  });
  auto line = reader.Next();
  ASSERT_TRUE(line && *line);
  EXPECT_EQ(**line, "a");
  line = reader.Next();
  ASSERT_FALSE(line);
  EXPECT_EQ(line.error().message(), "connection reset");
}

TEST(OllamaChatStreamTest, DeltasCountsAndFailures) {
  std::vector<std::string> deltas;
  const DeltaCallback on_delta = [&deltas](const StreamDelta& delta) {
    deltas.push_back(std::to_string(static_cast<int>(delta.Type)) + ":" + delta.Text);
  };
  ollamaChatStream reply(on_delta, 16);
  for (
      const char* line : {
          R"({"message":{"role":"assistant","thinking":"hm","content":"He"}})",
          "   ",
          " \t{\"message\":{\"content\":\"llo\"},\"prompt_eval_count\":12}\r",
          R"({"message":{"content":""},"done":true,"done_reason":"stop","prompt_eval_count":30,"eval_count":7})",
          R"({"message":{"content":"!"},"prompt_eval_count":0,"eval_count":-4})",
      }) {
    ASSERT_TRUE(reply.Apply(line)) << line;
  }
  EXPECT_EQ(deltas, (std::vector<std::string>{"1:hm", "0:He", "0:llo", "0:!"}));
  EXPECT_EQ(reply.text(), "Hello!");
  EXPECT_EQ(reply.thinking(), "hm");
  EXPECT_EQ(reply.input_tokens(), 30);
  EXPECT_EQ(reply.output_tokens(), 7);

  const struct {
    std::string line;
    std::string error;
  } failures[] = {
      {R"({"error":"model 'x' not found"})", "Ollama generation error: model 'x' not found"},
      {R"({"message":{"content":"a"},"error":"out of memory"})",
       "Ollama generation error: out of memory"},
      {"{\"message\":", "decode Ollama stream chunk: parse error"},
      {R"({"eval_count":"7"})", "decode Ollama stream chunk: json: cannot unmarshal string"},
      {R"({"eval_count":1e400})", "decode Ollama stream chunk: "},
      {R"({"message":{"content":"0123456789"}})", "Ollama reply larger than 16 bytes"},
  };
  for (const auto& c : failures) {
    auto applied = reply.Apply(c.line);
    ASSERT_FALSE(applied) << c.line;
    EXPECT_EQ(applied.error().message().rfind(c.error, 0), 0u) << applied.error().message();
  }
  // Nothing of a failed line went out.
  EXPECT_EQ(reply.text(), "Hello!");
  EXPECT_EQ(deltas.size(), 4u);
}

TEST(OllamaChatStreamTest, CostHoldsTokenCountsOnly) {
  auto model = std::make_shared<entities::Model>();
  model->RawModelName = "llama3";
  entities::LLMCost cost = ollamaCost(30, 7, model.get());
  EXPECT_EQ(cost.InputTokens, 30);
  EXPECT_EQ(cost.OutputTokens, 7);
  EXPECT_EQ(cost.TotalCostUSD, 0);
  EXPECT_TRUE(cost.LineItems.empty());
  EXPECT_EQ(cost.EstimateStatus, "unavailable");
}

}  // namespace
}  // namespace providers

#include "virir/internal/agents/llms/providers/openai_citations.h"

#include <gtest/gtest.h>

namespace providers {
namespace {

std::vector<std::string> Urls(const std::vector<entities::Citation>& citations) {
  std::vector<std::string> urls;
  for (const auto& citation : citations) urls.push_back(citation.URL);
  return urls;
}

TEST(OpenAICitationsTest, LinksInTextWithoutTrailingPunctuationOrDuplicates) {
  const auto citations = citationsFromResponseText(
      "See the docs (https://Example.com/a/b?x=1). Also https://EXAMPLE.com/a/b?x=1#part and "
      "<http://other.org/p>, \"https://third.net/q\"; then "
      "https://fourth.io/x]}.");
  EXPECT_EQ(Urls(citations),
            (std::vector<std::string>{"https://Example.com/a/b?x=1", "http://other.org/p",
                                      "https://third.net/q", "https://fourth.io/x"}));
  for (const auto& citation : citations) {
    EXPECT_EQ(citation.Title, "");
    EXPECT_EQ(citation.StartIndex, 0);
    EXPECT_EQ(citation.EndIndex, 0);
  }
  EXPECT_TRUE(citationsFromResponseText("no links here").empty());
}

TEST(OpenAICitationsTest, NormalisedURLs) {
  EXPECT_EQ(normalizedCitationURL("  HTTPS://User@Example.COM/Path/Q?A=B#frag "),
            "https://User@example.com/Path/Q?A=B");
  EXPECT_EQ(normalizedCitationURL("https://bad host/"), "https://bad host/");
  EXPECT_EQ(normalizedCitationURL("https://x.org/%zz"), "https://x.org/%zz");
  EXPECT_EQ(normalizedCitationURL("   "), "");
}

TEST(OpenAICitationsTest, AnnotationsThenSourcesThenTextFallback) {
  const auto response = nlohmann::json::parse(R"({"output": [
    {"type": "web_search_call", "action": {"sources": [{"url": "https://a.com/"},
                                                       {"url": "https://c.com/"}]}},
    {"type": "message", "content": [
      {"type": "output_text", "text": "x", "annotations": [
        {"type": "url_citation", "url": "https://A.com/#top", "title": "A", "start_index": 3,
         "end_index": 9},
        {"type": "file_citation", "url": "https://ignored.com/"},
        {"type": "url_citation", "url": "https://b.com/", "title": "B", "start_index": "10",
         "end_index": 12.7}]},
      {"type": "refusal", "annotations": [{"type": "url_citation", "url": "https://no.com/"}]}]}
  ]})");
  const auto citations = openAICitationsFromMap(response);
  ASSERT_EQ(Urls(citations),
            (std::vector<std::string>{"https://A.com/#top", "https://b.com/", "https://c.com/"}));
  EXPECT_EQ(citations[0], (entities::Citation{"https://A.com/#top", "A", 3, 9}));
  EXPECT_EQ(citations[1], (entities::Citation{"https://b.com/", "B", 10, 12}));
  EXPECT_EQ(citations[2], (entities::Citation{"https://c.com/", "", 0, 0}));

  const auto plain = nlohmann::json::parse(R"({"output": [{"type": "message", "content": [
      {"type": "output_text", "text": "read (https://d.com/page)."}]}]})");
  EXPECT_EQ(Urls(openAICitationsFromMap(plain)), (std::vector<std::string>{"https://d.com/page"}));
  EXPECT_TRUE(openAICitationsFromMap(nlohmann::json::parse(R"({"output": "x"})")).empty());
  EXPECT_TRUE(openAICitationsFromMap(nlohmann::json::array()).empty());
}

}  // namespace
}  // namespace providers

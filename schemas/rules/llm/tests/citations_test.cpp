#include "schemas/rules/llm/citations.h"

#include <vector>

#include <gtest/gtest.h>

namespace rules::llm {
namespace {

TEST(CitationKeyTest, LowerCasesSchemeAndHostAndDropsTheFragment) {
  struct Case {
    const char* url;
    const char* key;
  };
  const Case cases[] = {
      {"HTTPS://Example.COM/Path?Q=A#Part", "https://example.com/Path?Q=A"},
      {"https://User:PW@Example.com:8443/A", "https://User:PW@example.com:8443/A"},
      {"https://Example.com?Q=B", "https://example.com?Q=B"},
      {"https://EXAMPLE.com", "https://example.com"},
      {"https://[2001:DB8::1]/X", "https://[2001:db8::1]/X"},
      {"mailto:Someone@Example.com", "mailto:Someone@Example.com"},
      {"example.com/Page#x", "example.com/Page"},
      {"#only", ""},
      {"", ""},
      {"1http://A.B/", "1http://A.B/"},
  };
  for (const Case& c : cases) EXPECT_EQ(CitationKey(c.url), c.key) << c.url;
}

TEST(DistinctCitationsTest, KeepsTheFirstOfEqualAddresses) {
  std::vector<::llm::v1::Citation> citations(4);
  citations[0].set_url("https://docs.example.com/guide#intro");
  citations[0].set_title("Guide");
  citations[1].set_url("https://Docs.Example.com/guide#setup");
  citations[2].set_url("https://docs.example.com/Guide");
  citations[3].set_url("https://docs.example.com/guide");
  const std::vector<::llm::v1::Citation> distinct = DistinctCitations(citations);
  ASSERT_EQ(distinct.size(), 2u);
  EXPECT_EQ(distinct[0].title(), "Guide");
  EXPECT_EQ(distinct[1].url(), "https://docs.example.com/Guide");
}

}  // namespace
}  // namespace rules::llm

#include "virir/internal/utils/textutil/search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace textutil {
namespace {

TEST(FoldSearchTextTest, CaseAndAccentsFoldAway) {
  struct Case {
    std::string text;
    std::string folded;
  };
  const std::vector<Case> cases = {
      {"CAFÉ", "cafe"},
      {"café", "cafe"},
      {"Straße", "strasse"},  // full case folding
      {"ﬁle", "file"},        // compatibility decomposition of a ligature
      {"Ｆｕｌｌ", "full"},   // full-width letters
      {"naïve Ångström", "naive angstrom"},
      {"", ""},
      {"\xff"
       "a",
       "\xef\xbf\xbd"
       "a"},  // an invalid byte reads as U+FFFD
  };
  for (const Case& c : cases) {
    EXPECT_EQ(foldSearchText(c.text), c.folded) << c.text;
  }
}

TEST(SearchTermsTest, SplitsFoldedQueryAtUnicodeWhiteSpace) {
  EXPECT_EQ(SearchTerms("  Café\tNOIR\u3000 Thé\n"),
            (std::vector<std::string>{"cafe", "noir", "the"}));
  EXPECT_TRUE(SearchTerms("   \u00a0 ").empty());
}

TEST(MatchesSearchTermsTest, EveryTermAnywhereInFoldedText) {
  struct Case {
    std::string query;
    std::string text;
    bool matched;
  };
  const std::vector<Case> cases = {
      {"cafe", "We met at the CAFÉ downtown", true},
      {"café noir", "NOIR coffee at the Cafe", true},  // order free
      {"afé", "CAFE", true},                           // substrings
      {"cafe tea", "cafe only", false},                // every term must occur
      {"   ", "anything", false},                      // no terms
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesSearchTerms(c.text, SearchTerms(c.query)), c.matched)
        << c.query << " in " << c.text;
  }
}

}  // namespace
}  // namespace textutil

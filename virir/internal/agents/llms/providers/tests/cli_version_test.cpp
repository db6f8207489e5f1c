#include "virir/internal/agents/llms/providers/cli_version.h"

#include <gtest/gtest.h>

namespace providers {
namespace {

TEST(CLIVersionTest, ComparesThreeNumbersFromTheLeft) {
  struct Case {
    const char* found;
    const char* required;
    bool at_least;
  };
  const Case cases[] = {
      {"2.1.206", "2.1.206", true},
      {"2.1.1000", "2.1.206", true},  // more digits, higher number
      {"2.2.0", "2.1.206", true},
      {"3.0.0", "2.1.206", true},
      {"2.1.205", "2.1.206", false},
      {"2.0.999", "2.1.206", false},
      {"1.9.300", "2.1.206", false},
      {"02.01.0206", "2.1.206", true},
      // Not versions.
      {"2.1.206-beta", "2.1.206", false},
      {"2.1.206.1", "2.1.206", false},
      {"2.1", "2.1.206", false},
      {"v2.1.206", "2.1.206", false},
      {"2..206", "2.1.206", false},
      {"2.1.-1", "0.0.0", false},
      {"2.1.+7", "0.0.0", false},
      {" 2.1.206", "2.1.206", false},
      {"", "0.0.0", false},
      {"99999999999999999999999.0.0", "1.0.0", false},
      {"2.1.206", "2.1", false},
      {"2.1.206", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CLIVersionAtLeast(c.found, c.required), c.at_least)
        << c.found << " vs " << c.required;
  }
}

}  // namespace
}  // namespace providers

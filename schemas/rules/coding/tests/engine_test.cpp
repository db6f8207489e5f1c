#include "schemas/rules/coding/engine.h"

#include <gtest/gtest.h>

namespace rules::coding {
namespace {

using common::v1::CODING_ENGINE_ANTIGRAVITY;
using common::v1::CODING_ENGINE_CLAUDE_CODE;
using common::v1::CODING_ENGINE_CODEX;
using common::v1::CODING_ENGINE_PI;
using common::v1::CODING_ENGINE_PRIME_VIRIR;
using common::v1::CODING_ENGINE_UNSPECIFIED;

TEST(Engine, WordsAreMatchedTrimmedAndCaseFolded) {
  const struct {
    const char* word;
    std::optional<CodingEngine> want;
  } cases[] = {
      {"claude-code", CODING_ENGINE_CLAUDE_CODE},
      {" Claude ", CODING_ENGINE_CLAUDE_CODE},
      {"CODEX", CODING_ENGINE_CODEX},
      {"agy", CODING_ENGINE_ANTIGRAVITY},
      {"pi\n", CODING_ENGINE_PI},
      {"Prime", CODING_ENGINE_PRIME_VIRIR},
      {"prime-agent", CODING_ENGINE_PRIME_VIRIR},
      {"prime-virir", std::nullopt},
      {"claude code", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchEngineWord(c.word), c.want) << c.word;
}

TEST(Engine, UnknownWordsFailWithTheCommandsTexts) {
  EXPECT_EQ(ParseLiveEngineWord("gemini").error().message(),
            "\"gemini\": expected claude-code, codex, antigravity, pi, or prime-agent");
  EXPECT_EQ(
      ParseDefaultsEngineWord("x\"y").error().message(),
      "unsupported engine \"x\\\"y\"; use claude-code, codex, antigravity, pi or prime-agent");
  EXPECT_EQ(CheckDefaultsSettingsEngine(CODING_ENGINE_CODEX).error().message(),
            "--settings is supported for antigravity and prime-agent only");
  EXPECT_TRUE(CheckDefaultsSettingsEngine(CODING_ENGINE_ANTIGRAVITY));
  EXPECT_TRUE(CheckDefaultsSettingsEngine(CODING_ENGINE_PRIME_VIRIR));
}

TEST(Engine, UnsetEngineRunsAndReadsAsClaudeCode) {
  EXPECT_EQ(EngineDisplayName(CODING_ENGINE_UNSPECIFIED), "Claude Code");
  EXPECT_EQ(EngineDisplayName(CODING_ENGINE_PRIME_VIRIR), "Prime Virir");
  EXPECT_EQ(EngineDisplayName(static_cast<CodingEngine>(42)), "");
  // Where words are printed, unset has no word and prints as its value name.
  EXPECT_EQ(EnginePrintName(CODING_ENGINE_UNSPECIFIED), "CODING_ENGINE_UNSPECIFIED");
  EXPECT_EQ(EnginePrintName(CODING_ENGINE_PRIME_VIRIR), "prime-agent");
  EXPECT_EQ(EnginePrintName(static_cast<CodingEngine>(42)), "42");
  // Every word reads back as its engine.
  for (auto engine : {CODING_ENGINE_PI, CODING_ENGINE_CLAUDE_CODE, CODING_ENGINE_CODEX,
                      CODING_ENGINE_ANTIGRAVITY, CODING_ENGINE_PRIME_VIRIR}) {
    EXPECT_EQ(MatchEngineWord(*EngineWord(engine)), engine);
  }
}

}  // namespace
}  // namespace rules::coding

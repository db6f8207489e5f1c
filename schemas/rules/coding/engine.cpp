#include "schemas/rules/coding/engine.h"

#include <fmt/format.h>

#include "base/go_format.h"
#include "base/text.h"

namespace rules::coding {

using common::v1::CODING_ENGINE_ANTIGRAVITY;
using common::v1::CODING_ENGINE_CLAUDE_CODE;
using common::v1::CODING_ENGINE_CODEX;
using common::v1::CODING_ENGINE_PI;
using common::v1::CODING_ENGINE_PRIME_VIRIR;
using common::v1::CODING_ENGINE_UNSPECIFIED;

CodingEngine RunningEngine(CodingEngine engine) {
  return engine == CODING_ENGINE_UNSPECIFIED ? CODING_ENGINE_CLAUDE_CODE : engine;
}

std::string_view EngineDisplayName(CodingEngine engine) {
  switch (RunningEngine(engine)) {
    case CODING_ENGINE_PI:
      return "Pi";
    case CODING_ENGINE_CLAUDE_CODE:
      return "Claude Code";
    case CODING_ENGINE_CODEX:
      return "Codex";
    case CODING_ENGINE_ANTIGRAVITY:
      return "Antigravity";
    case CODING_ENGINE_PRIME_VIRIR:
      return "Prime Virir";
    default:
      return "";
  }
}

std::optional<std::string_view> EngineWord(CodingEngine engine) {
  switch (engine) {
    case CODING_ENGINE_PI:
      return "pi";
    case CODING_ENGINE_CLAUDE_CODE:
      return "claude-code";
    case CODING_ENGINE_CODEX:
      return "codex";
    case CODING_ENGINE_ANTIGRAVITY:
      return "antigravity";
    case CODING_ENGINE_PRIME_VIRIR:
      return "prime-agent";
    default:
      return std::nullopt;
  }
}

std::string EnginePrintName(CodingEngine engine) {
  if (auto word = EngineWord(engine)) return std::string(*word);
  const std::string& name = common::v1::CodingEngine_Name(engine);
  return name.empty() ? std::to_string(static_cast<int>(engine)) : name;
}

std::optional<CodingEngine> MatchEngineWord(std::string_view word) {
  const std::string folded = base::AsciiLower(base::TrimSpace(word));
  if (folded == "pi") return CODING_ENGINE_PI;
  if (folded == "claude-code" || folded == "claude") return CODING_ENGINE_CLAUDE_CODE;
  if (folded == "codex") return CODING_ENGINE_CODEX;
  if (folded == "antigravity" || folded == "agy") return CODING_ENGINE_ANTIGRAVITY;
  if (folded == "prime-agent" || folded == "prime") return CODING_ENGINE_PRIME_VIRIR;
  return std::nullopt;
}

base::Result<CodingEngine> ParseLiveEngineWord(std::string_view word) {
  if (auto engine = MatchEngineWord(word)) return *engine;
  return base::Fail(fmt::format("{}: expected claude-code, codex, antigravity, pi, or prime-agent",
                                base::Quote(word)));
}

base::Result<CodingEngine> ParseDefaultsEngineWord(std::string_view word) {
  if (auto engine = MatchEngineWord(word)) return *engine;
  return base::Fail(
      fmt::format("unsupported engine {}; use claude-code, codex, antigravity, pi or prime-agent",
                  base::Quote(word)));
}

base::Result<void> CheckDefaultsSettingsEngine(CodingEngine engine) {
  if (engine == CODING_ENGINE_ANTIGRAVITY || engine == CODING_ENGINE_PRIME_VIRIR) return {};
  return base::Fail("--settings is supported for antigravity and prime-agent only");
}

}  // namespace rules::coding

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "common/v1/coding_types.pb.h"

// The coding engines by name: display names, command-line words and how they are parsed.
namespace rules::coding {

using common::v1::CodingEngine;

// The engine a thread actually runs: a thread launched without an engine runs Claude Code.
CodingEngine RunningEngine(CodingEngine engine);

// "Pi", "Claude Code", "Codex", "Antigravity" or "Prime Virir"; unset counts as Claude Code.
// Empty for a number this build does not know.
std::string_view EngineDisplayName(CodingEngine engine);

// The command-line word: "pi", "claude-code", "codex", "antigravity" or "prime-agent"; nothing
// for unset and unknown numbers.
std::optional<std::string_view> EngineWord(CodingEngine engine);

// The engine as printed where words are printed: its word, else its enum value name (or its
// number when it has no name).
std::string EnginePrintName(CodingEngine engine);

// The engine a command-line word names, after trimming and lowering its case; also accepts
// "claude", "agy" and "prime". Nothing for any other word.
std::optional<CodingEngine> MatchEngineWord(std::string_view word);

// `MatchEngineWord` for the `direri live` commands, failing with
// "%q: expected claude-code, codex, antigravity, pi, or prime-agent".
base::Result<CodingEngine> ParseLiveEngineWord(std::string_view word);

// `MatchEngineWord` for the `coding-defaults` command, failing with
// "unsupported engine %q; use claude-code, codex, antigravity, pi or prime-agent".
base::Result<CodingEngine> ParseDefaultsEngineWord(std::string_view word);

// `coding-defaults --settings` serves only Antigravity and Prime Virir; the others fail with
// "--settings is supported for antigravity and prime-agent only".
base::Result<void> CheckDefaultsSettingsEngine(CodingEngine engine);

}  // namespace rules::coding

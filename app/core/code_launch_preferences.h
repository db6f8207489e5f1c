#pragma once

#include <string_view>

namespace core {

// The code launcher's preferences. Only the engine enumeration lives here so far: analytics
// sends an engine by its case name.
struct CodeLaunchPreferences {
  enum class Engine { pi, claudeCode, codex, antigravity, primeVirir };

  // "pi", "claudeCode", "codex", "antigravity" or "primeVirir".
  static std::string_view Name(Engine engine);
};

inline std::string_view CodeLaunchPreferences::Name(Engine engine) {
  switch (engine) {
    case Engine::pi:
      return "pi";
    case Engine::claudeCode:
      return "claudeCode";
    case Engine::codex:
      return "codex";
    case Engine::antigravity:
      return "antigravity";
    case Engine::primeVirir:
      return "primeVirir";
  }
  return "claudeCode";
}

}  // namespace core

#pragma once

// The coding harnesses (coding CLIs) connected on this computer.

#include <string>
#include <string_view>
#include <vector>

namespace harnesses {

struct Harness {
  std::string ID;  // such as "claude_code", "codex", "antigravity", "pi", "prime_virir"
  std::string Name;
  std::string Path;

  friend bool operator==(const Harness&, const Harness&) = default;
};

// The harnesses configured on this computer from the CLI paths of the launch configuration.
// Until the harness adapters exist this list is always empty.
std::vector<Harness> Configured(std::string_view claude_code_path, std::string_view codex_path,
                                std::string_view antigravity_path, std::string_view pi_path,
                                std::string_view prime_virir_path);

}  // namespace harnesses

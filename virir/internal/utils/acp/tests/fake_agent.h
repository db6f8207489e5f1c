#pragma once

// The scripted stand-in for the Antigravity CLI (fake_agent.mjs, on the pinned ACP SDK) behind
// a launcher at an absolute path: "--version" prints a version, "acp" runs the agent. Tests
// that use it define DIRERI_ACP_SDK_DIR and DIRERI_FAKE_ACP_AGENT.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "testkit/script_dir.h"

namespace acp::testing {

// Whether the pinned SDK is installed; a test without it fails with a hint.
inline bool HaveSDK() {
  const bool have = std::filesystem::exists(std::filesystem::path(DIRERI_ACP_SDK_DIR) / "dist");
  if (!have) {
    ADD_FAILURE() << "the ACP SDK is missing at " << DIRERI_ACP_SDK_DIR
                  << "; run ./x tools to install the pinned npm packages";
  }
  return have;
}

// Writes `script` (its "log" set to <dir>/log) and the launcher "agy" into `dir`; the path of
// the launcher.
inline std::string WriteFakeAgent(const testkit::ScriptDir& dir, nlohmann::json script,
                                  std::string_view version = "1.6.0") {
  script["log"] = (dir.path() / "log").string();
  const std::string script_path = dir.Write("script.json", script.dump());
  return dir.Write("agy", "#!/bin/sh\nif [ \"$1\" = --version ]; then echo 'agy " +
                              std::string(version) + "'; exit 0; fi\n" +
                              "[ \"$1\" = acp ] || exit 64\nexec /usr/bin/node '" +
                              std::string(DIRERI_FAKE_ACP_AGENT) + "' '" + script_path + "' '" +
                              std::string(DIRERI_ACP_SDK_DIR) + "' \"$@\"\n");
}

// The log's entries: every line the client wrote, and what the agent noted.
inline std::vector<nlohmann::json> ReadLog(const testkit::ScriptDir& dir) {
  std::vector<nlohmann::json> entries;
  std::ifstream in(dir.path() / "log");
  for (std::string line; std::getline(in, line);) {
    entries.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  return entries;
}

// The params of every message the client wrote with `method`, in order.
inline std::vector<nlohmann::json> Sent(const testkit::ScriptDir& dir, std::string_view method) {
  std::vector<nlohmann::json> out;
  for (const nlohmann::json& entry : ReadLog(dir)) {
    if (entry.is_object() && entry.value("method", "") == method) {
      out.push_back(entry.value("params", nlohmann::json()));
    }
  }
  return out;
}

}  // namespace acp::testing

// The real Claude Code CLI (the pinned npm package) as a model back-end, against a loopback
// Anthropic Messages vendor, in a network namespace with only loopback. The vendor answers from
// the request's messages, so the second verification turn recalls the code only when the warm
// process sent the first turn's message along.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "testkit/fake_provider_server.h"
#include "testkit/scoped_env.h"
#include "testkit/script_dir.h"
#include "testkit/temp_folder.h"
#include "virir/internal/agents/llms/providers/claude_cli_verify.h"

namespace providers {
namespace {

constexpr std::string_view kRemember = "Remember this code for my next message: ";

// The texts of one message's content (a text or a list of blocks).
std::string TextOf(const nlohmann::json& message) {
  const nlohmann::json& content = message.value("content", nlohmann::json());
  if (content.is_string()) return content.get<std::string>();
  std::string text;
  if (!content.is_array()) return text;
  for (const nlohmann::json& block : content) {
    if (block.is_object() && block.value("type", "") == "text") {
      text += block.value("text", "") + "\n";
    }
  }
  return text;
}

// The code an earlier user message asked to remember (not the last message).
std::optional<std::string> RememberedCode(const nlohmann::json& messages) {
  std::optional<std::string> code;
  std::size_t last_user = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (messages[i].value("role", "") == "user") last_user = i;
  }
  for (std::size_t i = 0; i < last_user; ++i) {
    if (messages[i].value("role", "") != "user") continue;
    const std::string text = TextOf(messages[i]);
    if (const std::size_t at = text.find(kRemember); at != std::string::npos) {
      code = text.substr(at + kRemember.size(), 36);
    }
  }
  return code;
}

testkit::ScriptedResponse Answer(const testkit::FakeProviderServer::Exchange& request) {
  const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  const nlohmann::json messages =
      body.is_object() ? body.value("messages", nlohmann::json::array()) : nlohmann::json::array();
  std::string last;
  for (const nlohmann::json& message : messages) {
    if (message.value("role", "") == "user") last = TextOf(message);
  }
  std::string reply = "OK";
  if (last.find("What code did I ask you to remember?") != std::string::npos) {
    reply = RememberedCode(messages).value_or("I do not know any code.");
  }
  const std::string model = body.is_object() ? body.value("model", "") : "";
  const nlohmann::json usage = {{"input_tokens", 12}, {"output_tokens", 3}};
  testkit::ScriptedResponse response;
  response.chunked = false;
  if (!body.is_object() || !body.value("stream", false)) {
    response.headers = {{"Content-Type", "application/json"}};
    response.pieces = {{nlohmann::json({{"id", "msg_1"},
                                        {"type", "message"},
                                        {"role", "assistant"},
                                        {"model", model},
                                        {"content", {{{"type", "text"}, {"text", reply}}}},
                                        {"stop_reason", "end_turn"},
                                        {"stop_sequence", nullptr},
                                        {"usage", usage}})
                            .dump()}};
    return response;
  }
  const nlohmann::json events[] = {
      {{"type", "message_start"},
       {"message",
        {{"id", "msg_1"},
         {"type", "message"},
         {"role", "assistant"},
         {"model", model},
         {"content", nlohmann::json::array()},
         {"stop_reason", nullptr},
         {"stop_sequence", nullptr},
         {"usage", usage}}}},
      {{"type", "content_block_start"},
       {"index", 0},
       {"content_block", {{"type", "text"}, {"text", ""}}}},
      {{"type", "content_block_delta"},
       {"index", 0},
       {"delta", {{"type", "text_delta"}, {"text", reply}}}},
      {{"type", "content_block_stop"}, {"index", 0}},
      {{"type", "message_delta"},
       {"delta", {{"stop_reason", "end_turn"}, {"stop_sequence", nullptr}}},
       {"usage", {{"output_tokens", 3}}}},
      {{"type", "message_stop"}},
  };
  std::string stream;
  for (const nlohmann::json& event : events) {
    stream += testkit::SseEvent(event.dump(), event["type"].get<std::string>());
  }
  response.headers = {{"Content-Type", "text/event-stream"}};
  response.pieces = {{stream}};
  return response;
}

TEST(ClaudeCLIRealTest, VerifyHoldsAConversationInOneWarmProcess) {
  const std::filesystem::path claude = DIRERI_CLAUDE_CLI;
  ASSERT_TRUE(std::filesystem::exists(claude))
      << claude << " is missing: run ./x tools to install the pinned Claude Code";

  testkit::FakeProviderServer vendor;
  vendor.ComputedRoute("POST", "/v1/messages", Answer);
  testkit::TempFolder home;
  testkit::ScriptDir scripts;
  // The agent withholds ANTHROPIC_* from the CLI; the configured path is a wrapper that points
  // the CLI at the loopback vendor with a dummy key. No Claude sign-in exists here, so the
  // wrapper reports one itself.
  const std::string wrapper =
      scripts.Write("claude",
                    "#!/bin/sh\n"
                    "if [ \"$1\" = auth ]; then\n"
                    "  echo '{\"loggedIn\":true,\"authMethod\":\"claude.ai\"}'; exit 0\n"
                    "fi\n"
                    "export HOME='" +
                        home.path().string() +
                        "'\n"
                        "export ANTHROPIC_BASE_URL='" +
                        vendor.Url() +
                        "'\n"
                        "export ANTHROPIC_API_KEY=sk-ant-dummy-for-tests\n"
                        "exec '" +
                        claude.string() + "' \"$@\"\n");
  testkit::ScopedEnv user_home("HOME", home.path().c_str());

  base::Result<void> verified = VerifyClaudeCLI(base::Context(), wrapper);
  ASSERT_TRUE(verified) << verified.error().message();

  std::size_t turns = 0;
  for (const testkit::FakeProviderServer::Exchange& exchange : vendor.Traffic()) {
    if (exchange.target == "/v1/messages?beta=true" &&
        exchange.body.find("\"stream\":true") != std::string::npos) {
      ++turns;
    }
  }
  EXPECT_GE(turns, 2u);
}

}  // namespace
}  // namespace providers

// One turn through the pinned Codex CLI's real app server, signed in with a ChatGPT account
// (dummy tokens) and pointed at a loopback Responses API. The binary runs in a network
// namespace of its own, so nothing reaches the real services.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "testkit/fake_provider_server.h"
#include "testkit/scoped_env.h"
#include "testkit/temp_folder.h"
#include "virir/internal/agents/llms/providers/codex_cli.h"

namespace providers {
namespace {

// A JWT (unsigned) naming a ChatGPT Plus user; no workspace is selected.
constexpr std::string_view kIDToken =
    "eyJhbGciOiJub25lIiwidHlwIjoiSldUIn0."
    "eyJlbWFpbCI6InRlc3RAZXhhbXBsZS5jb20iLCJleHAiOjQxMDI0NDQ4MDAsImh0dHBzOi8vYXBpLm9wZW5haS5jb20v"
    "YXV0aCI6eyJjaGF0Z3B0X3BsYW5fdHlwZSI6InBsdXMiLCJjaGF0Z3B0X3VzZXJfaWQiOiJ1c2VyLTEifX0.c2ln";

void WriteFile(const std::string& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(CodexCLIRealTest, OneTurnThroughTheAppServer) {
  const std::string codex = DIRERI_CODEX_BIN;
  ASSERT_TRUE(std::filesystem::exists(codex))
      << codex << " is missing; run ./x tools to install the pinned CLIs";

  testkit::FakeProviderServer server;
  testkit::ScriptedResponse stream;
  stream.headers = {{"Content-Type", "text/event-stream"}};
  for (const nlohmann::json& event : {
           nlohmann::json{{"type", "response.created"}, {"response", {{"id", "resp_1"}}}},
           nlohmann::json{
               {"type", "response.output_item.done"},
               {"item",
                {{"type", "message"},
                 {"role", "assistant"},
                 {"id", "msg_1"},
                 {"content", {{{"type", "output_text"}, {"text", "Hello from Codex"}}}}}}},
           nlohmann::json{{"type", "response.completed"},
                          {"response",
                           {{"id", "resp_1"},
                            {"usage",
                             {{"input_tokens", 10},
                              {"input_tokens_details", {{"cached_tokens", 4}}},
                              {"output_tokens", 5},
                              {"output_tokens_details", {{"reasoning_tokens", 2}}},
                              {"total_tokens", 15}}}}}},
       }) {
    stream.pieces.push_back({testkit::SseEvent(event.dump(), event["type"].get<std::string>())});
  }
  server.Route("POST", "/v1/responses", {stream});

  testkit::TempFolder home;
  WriteFile(home / "config.toml",
            "model_provider = \"loopback\"\n"
            "chatgpt_base_url = \"" +
                server.Url("/backend-api/") +
                "\"\n"
                "check_for_update_on_startup = false\n\n"
                "[model_providers.loopback]\n"
                "name = \"loopback\"\n"
                "base_url = \"" +
                server.Url("/v1") +
                "\"\n"
                "wire_api = \"responses\"\n"
                "requires_openai_auth = true\n\n"
                "[analytics]\nenabled = false\n");
  WriteFile(home / "auth.json", nlohmann::json{{"OPENAI_API_KEY", nullptr},
                                               {"tokens",
                                                {{"id_token", kIDToken},
                                                 {"access_token", "dummy-access"},
                                                 {"refresh_token", "dummy-refresh"}}},
                                               {"last_refresh", "2026-12-18T00:00:00Z"}}
                                    .dump());
  testkit::ScopedEnv home_env("HOME", home.path().c_str());
  testkit::ScopedEnv codex_home("CODEX_HOME", home.path().c_str());
  testkit::TempFolder work;

  auto catalogue = std::make_shared<entities::Model>();
  catalogue->RawModelName = "gpt-5.5";
  auto metadata = std::make_shared<entities::OpenAIModelMetadata>();
  metadata->CredentialSource = entities::kCredentialSourceSubscription;
  metadata->RawModelName = "gpt-5.5";
  entities::LLMConversation conversation;
  conversation.Model = std::make_shared<entities::LLMModel>();
  conversation.Model->Model = catalogue;
  conversation.Model->OpenAIMetadata = metadata;
  conversation.Prompt = std::make_shared<entities::LLMPrompt>();
  conversation.Prompt->Prompt = "Say hello.";
  conversation.Prompt->SystemPromptContent = "Answer in one line.";

  CodexCLIProvider provider(codex);
  std::string streamed;
  base::Result<void> got = provider.Handle(
      base::Context(), {}, conversation, nullptr,
      [&](const StreamDelta& delta) {
        if (delta.Type == StreamDeltaType::Text) streamed += delta.Text;
      },
      nullptr, work.path().string());
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_TRUE(conversation.Response);
  EXPECT_EQ(conversation.Response->Response, "Hello from Codex");
  EXPECT_EQ(streamed, "Hello from Codex");
  EXPECT_EQ(conversation.Status, "SUCCESS");
  ASSERT_TRUE(conversation.Cost);
  EXPECT_EQ(conversation.Cost->InputTokens, 10);
  EXPECT_EQ(conversation.Cost->CacheReadInputTokens, 4);
  EXPECT_EQ(conversation.Cost->OutputTokens, 5);

  bool asked = false;
  for (const testkit::FakeProviderServer::Exchange& exchange : server.Traffic()) {
    if (exchange.target != "/v1/responses") continue;
    asked = true;
    auto auth = exchange.headers.find("authorization");
    ASSERT_NE(auth, exchange.headers.end());
    EXPECT_EQ(auth->second, "Bearer dummy-access");
    EXPECT_NE(exchange.body.find("Say hello."), std::string::npos);
    EXPECT_NE(exchange.body.find("Answer in one line."), std::string::npos);
    EXPECT_NE(exchange.body.find("\"model\":\"gpt-5.5\""), std::string::npos);
  }
  EXPECT_TRUE(asked);
  provider.Close();
}

}  // namespace
}  // namespace providers

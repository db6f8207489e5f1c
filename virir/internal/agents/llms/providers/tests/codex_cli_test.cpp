#include "virir/internal/agents/llms/providers/codex_cli.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "testkit/script_dir.h"
#include "virir/internal/agents/llms/providers/errors.h"

namespace providers {
namespace {

using Json = nlohmann::json;

// A scripted Codex app server. Every message it receives is written to "log" as
// {"pid", "msg"}; "config.json" (optional) sets the account type ("account", null for none) and
// the models the plan refuses ("unsupported"). A turn's text decides what it does: "SILENT"
// one reasoning delta, then nothing; "CONTEXT" a context-window failure, "APPROVE" an approval
// request first; otherwise reasoning, two agent messages (the first streamed, the second only
// completed), usage and completion, with notifications of another thread and turn among them.
constexpr std::string_view kFakeServer = R"py(#!/usr/bin/python3
import json, os, sys
HERE = os.path.dirname(os.path.abspath(__file__))
if sys.argv[1:] == ["--version"]:
    print("codex-cli 0.169.0")
    sys.exit(0)
config = {}
if os.path.exists(os.path.join(HERE, "config.json")):
    config = json.load(open(os.path.join(HERE, "config.json")))
def log(message):
    with open(os.path.join(HERE, "log"), "a") as f:
        f.write(json.dumps({"pid": os.getpid(), "msg": message}) + "\n")
def send(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()
def note(method, params):
    send({"method": method, "params": params})
thread, model, turns = None, None, 0
while True:
    line = sys.stdin.readline()
    if not line:
        break
    message = json.loads(line)
    log(message)
    method, mid, p = message.get("method"), message.get("id"), message.get("params") or {}
    if method is None or mid is None:
        continue
    if method == "initialize":
        send({"id": mid, "result": {"userAgent": "fake"}})
    elif method == "account/read":
        kind = config.get("account", "chatgpt")
        account = {"type": kind, "planType": "plus"} if kind else None
        send({"id": mid, "result": {"account": account, "requiresOpenaiAuth": True}})
    elif method == "thread/start":
        thread, model = "thread-%d" % os.getpid(), p.get("model")
        send({"id": mid, "result": {"thread": {"id": thread}, "model": model}})
        note("thread/started", {"thread": {"id": thread}})
    elif method == "model/list":
        if p.get("cursor") == "page2":
            page = {"data": [{"id": "gpt-default", "model": "gpt-default", "isDefault": True,
                              "hidden": False}], "nextCursor": None}
        else:
            page = {"data": [{"id": "secret", "model": "secret", "isDefault": True, "hidden": True},
                             {"id": "gpt-pro", "model": "gpt-pro", "isDefault": False,
                              "hidden": False}], "nextCursor": "page2"}
        send({"id": mid, "result": page})
    elif method == "turn/interrupt":
        send({"id": mid, "result": {}})
        note("turn/completed", {"threadId": thread, "turn": {"id": p["turnId"], "status": "interrupted"}})
    elif method == "turn/start":
        turns += 1
        turn = "turn-%d" % turns
        send({"id": mid, "result": {"turn": {"id": turn, "status": "inProgress"}}})
        text = " ".join(i.get("text", "") for i in p["input"] if i["type"] == "text")
        ids = {"threadId": thread, "turnId": turn}
        def complete(status="completed", error=None):
            t = {"id": turn, "status": status}
            if error:
                t["error"] = error
            note("turn/completed", {"threadId": thread, "turn": t})
        if model in config.get("unsupported", []):
            complete("failed", {"message": "The '%s' model is not supported when using Codex with a ChatGPT account." % model})
        elif "SILENT" in text:
            note("item/reasoning/textDelta", dict(ids, itemId="r", delta="...", contentIndex=0))
        elif "CONTEXT" in text:
            complete("failed", {"message": "Your input exceeds the context window of this model.",
                                "codexErrorInfo": "contextWindowExceeded"})
        elif "APPROVE" in text:
            send({"id": "approval-1", "method": "item/commandExecution/requestApproval",
                  "params": dict(ids, itemId="cmd", command="rm -rf /")})
            log(json.loads(sys.stdin.readline()))
            note("item/agentMessage/delta", dict(ids, itemId="m", delta="refused"))
            complete()
        else:
            note("item/reasoning/summaryTextDelta", dict(ids, itemId="r", delta="Thinking", summaryIndex=0))
            note("item/agentMessage/delta", dict(ids, itemId="m1", delta="Hello"))
            note("item/agentMessage/delta", {"threadId": "other", "turnId": turn, "itemId": "x", "delta": "LEAK"})
            note("item/agentMessage/delta", {"threadId": thread, "turnId": "old", "itemId": "x", "delta": "LEAK"})
            note("item/agentMessage/delta", dict(ids, itemId="m1", delta=" world"))
            note("item/completed", dict(ids, item={"id": "m1", "type": "agentMessage", "text": "Hello world"}))
            note("item/completed", dict(ids, item={"id": "m2", "type": "agentMessage", "text": "See https://example.com/a."}))
            note("thread/tokenUsage/updated", dict(ids, tokenUsage={
                "total": {"cachedInputTokens": 1, "inputTokens": 1, "outputTokens": 1, "reasoningOutputTokens": 0, "totalTokens": 2},
                "last": {"cachedInputTokens": 100, "inputTokens": 1000, "outputTokens": 50, "reasoningOutputTokens": 20, "totalTokens": 1050}}))
            complete()
)py";

constexpr std::string_view kAnswer = "Hello world\n\nSee https://example.com/a.";

class CodexCLITest : public ::testing::Test {
 protected:
  CodexCLITest() : path_(dir_.Write("codex", kFakeServer)), provider_(path_) {}

  void Configure(std::string_view config) { dir_.Write("config.json", config); }

  static entities::LLMConversation Conversation(std::string prompt, std::string model = "gpt-5.5",
                                                std::string effort = "") {
    auto catalogue = std::make_shared<entities::Model>();
    catalogue->Provider = "openai";
    catalogue->RawModelName = model;
    auto metadata = std::make_shared<entities::OpenAIModelMetadata>();
    metadata->CredentialSource = entities::kCredentialSourceSubscription;
    metadata->RawModelName = model;
    metadata->ReasoningEffort = effort;
    entities::LLMConversation conversation;
    conversation.Model = std::make_shared<entities::LLMModel>();
    conversation.Model->Model = catalogue;
    conversation.Model->OpenAIMetadata = metadata;
    conversation.Prompt = std::make_shared<entities::LLMPrompt>();
    conversation.Prompt->Prompt = std::move(prompt);
    conversation.Prompt->SystemPromptContent = "Be brief.";
    return conversation;
  }

  static entities::ChatMessage Message(std::string role, std::string text) {
    entities::ChatMessage message;
    message.Role = std::move(role);
    message.Content = std::move(text);
    return message;
  }

  base::Result<void> Handle(entities::LLMConversation& conversation,
                            const std::vector<entities::ChatMessage>& messages = {},
                            const base::Context& ctx = base::Context()) {
    return provider_.Handle(
        ctx, messages, conversation, nullptr,
        [this](const StreamDelta& delta) { deltas_.push_back(delta); }, nullptr,
        dir_.path().string());
  }

  // What the servers received, in order: {"pid", "msg"}.
  std::vector<Json> Log() const {
    std::vector<Json> out;
    std::istringstream lines(dir_.Read("log"));
    for (std::string line; std::getline(lines, line);) out.push_back(Json::parse(line));
    return out;
  }
  std::vector<Json> Received(std::string_view method) const {
    std::vector<Json> out;
    for (const Json& entry : Log()) {
      if (entry["msg"].value("method", "") == method) out.push_back(entry);
    }
    return out;
  }
  std::string Thinking() const {
    std::string out;
    for (const StreamDelta& delta : deltas_) {
      if (delta.Type == StreamDeltaType::Thinking) out += delta.Text;
    }
    return out;
  }

  testkit::ScriptDir dir_;
  std::string path_;
  CodexCLIProvider provider_;
  std::vector<StreamDelta> deltas_;
};

TEST_F(CodexCLITest, TwoTurnsOnOneThreadSendOnlyTheNewPrompt) {
  entities::LLMConversation first = Conversation("Hi");
  ASSERT_TRUE(Handle(first)) << first.ErrorMessage;
  ASSERT_TRUE(first.Response);
  EXPECT_EQ(first.Response->Response, kAnswer);
  EXPECT_EQ(first.Response->Thinking, "Thinking");
  EXPECT_TRUE(first.Response->Citations.empty());  // web search is off
  EXPECT_EQ(first.Status, "SUCCESS");
  ASSERT_TRUE(first.Cost);
  EXPECT_EQ(first.Cost->InputTokens, 1000);
  EXPECT_EQ(first.Cost->CacheReadInputTokens, 100);
  EXPECT_EQ(first.Cost->OutputTokens, 50);
  EXPECT_EQ(first.Cost->EstimateStatus, "estimated");
  ASSERT_FALSE(first.Cost->LineItems.empty());
  EXPECT_EQ(first.Cost->LineItems.back().SKU, "model.thinking");
  std::string streamed;
  for (const StreamDelta& delta : deltas_) {
    if (delta.Type == StreamDeltaType::Text) streamed += delta.Text;
  }
  EXPECT_EQ(streamed, kAnswer);

  entities::LLMConversation second = Conversation("And now?");
  ASSERT_TRUE(Handle(second, {Message("user", "Hi"), Message("virir", std::string(kAnswer))}));
  EXPECT_EQ(second.Response->Response, kAnswer);

  const std::vector<Json> threads = Received("thread/start");
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads[0]["msg"]["params"],
            Json::parse(R"({"cwd":")" + dir_.path().string() +
                        R"(","approvalPolicy":"never","sandbox":"read-only","ephemeral":true,)"
                        R"("config":{"web_search":"disabled","features":{"shell_tool":false,)"
                        R"("unified_exec":false}},"model":"gpt-5.5",)"
                        R"("developerInstructions":"Be brief."})"));
  const std::vector<Json> turns = Received("turn/start");
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(turns[0]["pid"], turns[1]["pid"]);
  const Json& params = turns[1]["msg"]["params"];
  EXPECT_TRUE(params["threadId"].get<std::string>().starts_with("thread-"));
  EXPECT_EQ(params["input"], Json::parse(R"([{"type":"text","text":"And now?"}])"));
  EXPECT_EQ(params["summary"], "auto");
  EXPECT_FALSE(params.contains("effort"));
}

TEST_F(CodexCLITest, AChangedEffortRebuildsWithHistoricalBlocks) {
  entities::LLMConversation first = Conversation("Hi");
  ASSERT_TRUE(Handle(first));
  entities::LLMConversation second = Conversation("Again", "gpt-5.5", " High ");
  ASSERT_TRUE(Handle(second, {Message("user", "Hi"), Message("virir", std::string(kAnswer))}));

  const std::vector<Json> threads = Received("thread/start");
  ASSERT_EQ(threads.size(), 2u);
  EXPECT_NE(threads[0]["pid"], threads[1]["pid"]);
  const std::vector<Json> turns = Received("turn/start");
  ASSERT_EQ(turns.size(), 2u);
  const Json& params = turns[1]["msg"]["params"];
  EXPECT_EQ(params["effort"], "high");
  EXPECT_EQ(params["input"], Json::parse(std::string(R"([
      {"type":"text","text":"Historical Direri message (user):"},
      {"type":"text","text":"Hi"},
      {"type":"text","text":"Historical Direri message (virir):"},
      {"type":"text","text":"Hello world\n\nSee https://example.com/a."},
      {"type":"text","text":"Current Direri turn:"},
      {"type":"text","text":"Again"}])")));
}

TEST_F(CodexCLITest, SilenceEndsTheTurnAndTheThread) {
  entities::LLMConversation quiet = Conversation("SILENT please");
  ASSERT_TRUE(provider_.Prepare(base::Context(), quiet, nullptr, dir_.path().string()));
  // 180 s of silence pass in 180 ms.
  const base::Context fast(std::make_shared<base::ScaledClock>(1000.0));
  base::Result<void> got = Handle(quiet, {}, fast);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "Codex stopped responding; next turn will start a new thread");

  entities::LLMConversation next = Conversation("Hi");
  ASSERT_TRUE(Handle(next));
  const std::vector<Json> threads = Received("thread/start");
  ASSERT_EQ(threads.size(), 2u);
  EXPECT_NE(threads[0]["pid"], threads[1]["pid"]);
}

TEST_F(CodexCLITest, CloseDuringAWaitInterruptsTheTurn) {
  entities::LLMConversation quiet = Conversation("SILENT");
  base::Result<void> got;
  std::atomic<bool> waiting_for_codex = false;
  std::atomic<bool> returned = false;
  std::thread waiting([&] {
    got = provider_.Handle(
        base::Context(), {}, quiet, nullptr, [&](const StreamDelta&) { waiting_for_codex = true; },
        nullptr, dir_.path().string());
    returned = true;
  });
  while (!waiting_for_codex && !returned) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  provider_.Close();
  waiting.join();
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(base::kCanceled)) << got.error().message();
  const std::vector<Json> interrupts = Received("turn/interrupt");
  ASSERT_EQ(interrupts.size(), 1u);
  EXPECT_EQ(interrupts[0]["msg"]["params"]["turnId"], "turn-1");
  EXPECT_TRUE(interrupts[0]["msg"]["params"]["threadId"].get<std::string>().starts_with("thread-"));

  entities::LLMConversation later = Conversation("Hi");
  base::Result<void> refused = Handle(later);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(base::kCanceled));
}

TEST_F(CodexCLITest, AnUnsupportedModelSwitchesToTheAccountDefault) {
  Configure(R"({"unsupported": ["gpt-pro"]})");
  entities::LLMConversation first = Conversation("Hi", "gpt-pro");
  ASSERT_TRUE(Handle(first)) << first.ErrorMessage;
  EXPECT_EQ(first.Response->Response, kAnswer);
  EXPECT_EQ(Thinking(),
            "gpt-pro isn't available on this ChatGPT plan through Codex, so this session uses "
            "gpt-default instead.\n\nThinking");

  std::vector<std::string> models;
  for (const Json& entry : Received("thread/start"))
    models.push_back(entry["msg"]["params"]["model"]);
  EXPECT_EQ(models, (std::vector<std::string>{"gpt-pro", "gpt-default"}));
  const std::vector<Json> pages = Received("model/list");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1]["msg"]["params"], Json::parse(R"({"cursor":"page2"})"));

  // Later turns go straight to the default, on the same thread.
  deltas_.clear();
  entities::LLMConversation second = Conversation("More", "gpt-pro");
  ASSERT_TRUE(Handle(second, {Message("user", "Hi"), Message("virir", std::string(kAnswer))}));
  EXPECT_EQ(Thinking(), "Thinking");
  EXPECT_EQ(Received("thread/start").size(), 2u);
  EXPECT_EQ(Received("model/list").size(), 2u);

  // A substitute the plan refuses too is not substituted again.
  Configure(R"({"unsupported": ["gpt-pro", "gpt-default"]})");
  entities::LLMConversation third = Conversation("Hi", "gpt-pro");
  base::Result<void> refused = Handle(third);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "Codex turn failed: The 'gpt-default' model is not supported when using Codex with a "
            "ChatGPT account.");
  EXPECT_EQ(Received("model/list").size(), 2u);
}

TEST_F(CodexCLITest, FailuresOfATurn) {
  entities::LLMConversation overflow = Conversation("CONTEXT");
  base::Result<void> got = Handle(overflow);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().Is(ErrContextWindowExceeded));
  EXPECT_EQ(got.error().message(),
            "context window exceeded: Your input exceeds the context window of this model.");
  EXPECT_FALSE(overflow.Response);

  auto image = Conversation("Draw");
  image.Model->OpenAIMetadata->UseImageGeneration = true;
  got = Handle(image);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(),
            "image generation isn't available through Codex; turn it off for this step");

  auto blank = Conversation(" \n ");
  got = Handle(blank);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "Codex requires text or an image");

  // Only the context-window turn reached a thread (the blank prompt started a fresh one, as the
  // failed turn closed the first).
  EXPECT_EQ(Received("turn/start").size(), 1u);
  EXPECT_EQ(Received("thread/start").size(), 2u);
}

TEST_F(CodexCLITest, RequestsOfTheServerAreRefused) {
  entities::LLMConversation conversation = Conversation("APPROVE this");
  ASSERT_TRUE(Handle(conversation));
  EXPECT_EQ(conversation.Response->Response, "refused");
  bool answered = false;
  for (const Json& entry : Log()) {
    const Json& message = entry["msg"];
    if (message.value("id", Json()) != "approval-1") continue;
    answered = true;
    EXPECT_EQ(message,
              Json::parse(R"({"id":"approval-1","error":{"code":-32601,)"
                          R"("message":"Direri workflows don't approve Codex actions"}})"));
  }
  EXPECT_TRUE(answered);
}

TEST_F(CodexCLITest, SignInAndPath) {
  Configure(R"({"account": "apiKey"})");
  entities::LLMConversation conversation = Conversation("Hi");
  base::Result<void> got = Handle(conversation);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "Codex needs a ChatGPT sign-in; open Set up in Direri");
  Configure(R"({"account": null})");
  got = provider_.Prepare(base::Context(), conversation, nullptr, dir_.path().string());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "Codex needs a ChatGPT sign-in; open Set up in Direri");
  EXPECT_TRUE(Received("thread/start").empty());

  for (const std::string path : {"", "codex"}) {
    CodexCLIProvider relative(path);
    got = relative.Handle(base::Context(), {}, conversation, nullptr, nullptr, nullptr, "");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(),
              "Codex is not connected. Open Direri AI Providers → Codex → Set up");
  }
  CodexCLIProvider missing(dir_.path().string() + "/missing");
  got = missing.Handle(base::Context(), {}, conversation, nullptr, nullptr, nullptr, "");
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().message().starts_with("could not start Codex; open Set up in Direri: "))
      << got.error().message();
}

}  // namespace
}  // namespace providers

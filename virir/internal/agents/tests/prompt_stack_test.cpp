// A model turn of a running session against the local environment on the fixed port 6000: the
// retries of a failing provider reach the phone as retry reports.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "testkit/demo_stack/demo_stack.h"
#include "testkit/local_stack.h"
#include "testkit/nats_test_client.h"
#include "testkit/scripted_llm_manager.h"
#include "virir/internal/agents/handlers/session_exit.h"
#include "virir/internal/agents/tests/agent_test_support.h"
#include "virir/internal/agents/tests/native_resolver.h"
#include "virir/internal/agents/virir.h"
#include "virir/internal/entities/serializers/workflow.h"
#include "virir/internal/networking/config.h"
#include "virir/internal/networking/manager.h"

namespace agents {
namespace {

using namespace std::chrono_literals;

using test_support::Lines;

testkit::ScriptedLLMManager::Reply Failure(std::string text) {
  testkit::ScriptedLLMManager::Reply reply;
  reply.error = base::Error(std::move(text));
  return reply;
}

TEST(PromptStackTest, RetriesReachThePhoneAsRetryReports) {
  testkit::LocalStack stack;
  testkit::ScriptDemo(stack.api());
  auto manager = test_support::NewLocalManager(std::string(testkit::FakeApiServer::kToken),
                                               std::string(testkit::kDemoUserId));
  ASSERT_TRUE(manager) << manager.error().message();

  Lines phone_lines;
  auto client = testkit::NatsTestClient::DialTcp(stack.nats().client_port());
  ASSERT_TRUE(client) << client.error().message();
  const auto user = stack.nats().NewUser();
  ASSERT_TRUE((*client)->SignIn(user.jwt, user.seed, /*echo=*/false));
  testkit::DemoPhone::Options phone_options;
  phone_options.print = [&](std::string_view line) { phone_lines.Add(line); };
  auto phone = testkit::DemoPhone::Start(std::move(*client), phone_options);
  ASSERT_TRUE(phone) << phone.error().message();

  entities::WorkflowChannelUser member = test_support::OnlineUser(
      "01JAGENT0000000000000000AA", "Demo agent", entities::DeviceType::kVirir, "h1");
  entities::WorkflowChannelUser mac = member;
  mac.ID = "ws-1";
  mac.Name = "Studio Mac";
  mac.DeviceType = entities::DeviceType::kDesktop;
  handlers::NullLineEditor editor;
  Lines agent_lines;
  AgentOptions options;
  options.line_editor = &editor;
  options.exit = [](int) {};
  options.print = [&](std::string_view line) { agent_lines.Add(line); };
  auto agent = New(**manager, member, mac, "ws-1", repositories::Session(), options);
  auto llm = std::make_shared<testkit::ScriptedLLMManager>(agent.get());
  agent->SetLLMManager(llm);

  auto proto = testkit::DemoWorkflow(testkit::kDemoWorkflowId);
  auto parsed = serializers::Serializer().FromProto(&proto);
  ASSERT_TRUE(parsed && *parsed);
  const entities::Workflow workflow = **parsed;
  auto [run_ctx, stop] = base::Context().WithCancel();
  auto run = std::async(std::launch::async, [&] { return agent->Run(run_ctx, workflow); });
  // The session waits for the answer to the demo's first question: the phone views it.
  ASSERT_FALSE(phone_lines.WaitForMatches("user_input").empty()) << phone_lines.Joined();

  llm->AddReply(Failure("HTTP 429 Too Many Requests"));
  llm->AddReply(Failure("upstream 503"));
  llm->AddReply(Failure("rate limit"));
  llm->AddTextReply("at last");
  auto conversation = std::make_shared<entities::LLMConversation>();
  conversation->ID = "01JCONV0000000000000000000";
  conversation->Prompt = std::make_shared<entities::LLMPrompt>();
  conversation->Prompt->Prompt = "write it";
  conversation->Model = std::make_shared<entities::LLMModel>();
  // Delays of 2, 4 and 8 seconds on a clock that runs a thousand times faster.
  base::Context fast(std::make_shared<base::ScaledClock>(1000));
  auto result =
      agent->sendPromptWithPause(fast, workflow, workflow.Steps.front(), "h1", conversation);
  ASSERT_TRUE(result.status) << result.status.error().message();
  EXPECT_EQ(result.conversation->Response->Response, "at last");
  EXPECT_EQ(llm->calls().size(), 4u);

  auto reports = phone_lines.WaitForMatches("max_attempts: 3", 3);
  ASSERT_EQ(reports.size(), 3u) << phone_lines.Joined();
  EXPECT_NE(reports[0].find("attempt: 1 "), std::string::npos) << reports[0];
  EXPECT_NE(reports[0].find("HTTP 429 Too Many Requests"), std::string::npos) << reports[0];
  EXPECT_NE(reports[1].find("attempt: 2 "), std::string::npos) << reports[1];
  EXPECT_NE(reports[2].find("attempt: 3 "), std::string::npos) << reports[2];
  EXPECT_FALSE(agent_lines.WaitForMatches("[LLM] Retrying (3/3) in 8s after: rate limit").empty())
      << agent_lines.Joined();

  stop();
  run.wait_for(30s);
}

}  // namespace
}  // namespace agents

// The real direri-agent started by a test that plays the desktop app: it writes the launch
// payload and serves the local environment's API on 127.0.0.1:6000 (the test binary runs in a
// network namespace of its own).

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "testkit/child_process.h"
#include "testkit/fake_api_server.h"
#include "workflows/v1/workflows_api.pb.h"

namespace {

using namespace std::chrono_literals;
using testkit::ChildProcess;

constexpr std::string_view kGetWorkflow = "/workflows.v1.WorkflowsAPI/GetWorkflow";

std::string Payload(std::string_view extra = "") {
  return std::string(R"({"accessToken":"test-token","apiKeys":{},"env":"local",)") +
         R"("serviceName":"direri-agent-test","userId":"u1")" + std::string(extra) + "}\n";
}

testkit::FakeApiServer::Options LocalApi() {
  testkit::FakeApiServer::Options options;
  options.address = "127.0.0.1:6000";
  return options;
}

ChildProcess StartZeru(ChildProcess::Input input = ChildProcess::Input::kPipe) {
  ChildProcess::Options options;
  options.argv = {DIRERI_AGENT, "zeru", "w1", "ws1", "Work Mac"};
  options.input = input;
  return ChildProcess(std::move(options));
}

TEST(LaunchTest, RefusesInputThatCarriesNoPayload) {
  const struct {
    ChildProcess::Input input;
    std::string written;
    std::string error;
  } cases[] = {
      {ChildProcess::Input::kTerminal, "", "stdin is a terminal, no piped data"},
      {ChildProcess::Input::kDevNull, "", "stdin is a terminal, no piped data"},
      {ChildProcess::Input::kPipe, "  \t \n", "stdin is empty"},
      {ChildProcess::Input::kPipe, "", "stdin is empty"},
      {ChildProcess::Input::kPipe, "{\"env\": 1}\n", "failed to parse stdin JSON: "},
  };
  for (const auto& c : cases) {
    ChildProcess agent = StartZeru(c.input);
    if (c.input == ChildProcess::Input::kPipe) {
      agent.Write(c.written);
      agent.CloseInput();
    }
    ASSERT_EQ(agent.Wait(30s), 1) << c.error;
    EXPECT_NE(agent.Errors().find("Error loading config from stdin: " + c.error), std::string::npos)
        << agent.Errors();
  }
}

TEST(LaunchTest, RefusesPayloadValuesThatCannotTravelAsCallMetadata) {
  // Each value would become call metadata; the start ends with an error naming the field and
  // never showing the value. No server is needed: nothing is sent.
  const struct {
    const char* field;
    std::string json;
  } cases[] = {
      {"accessToken", R"({"accessToken":"secret\tpart","env":"local","serviceName":"s"})"},
      {"accessToken", R"({"accessToken":"secret\u00e9part","env":"local","serviceName":"s"})"},
      {"serviceName", R"({"accessToken":"t","env":"local","serviceName":"secret\npart"})"},
      {"clientBuild",
       R"({"accessToken":"t","env":"local","serviceName":"s","clientBuild":"secret\u007fpart"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    ChildProcess agent = StartZeru();
    agent.Write(c.json + "\n");
    agent.CloseInput();
    ASSERT_EQ(agent.Wait(30s), 1) << agent.Errors();
    EXPECT_NE(agent.Errors().find(std::string("Error loading config from stdin: ") + c.field +
                                  " holds a character that cannot be sent"),
              std::string::npos)
        << agent.Errors();
    EXPECT_EQ(agent.Errors().find("secret"), std::string::npos) << agent.Errors();
    EXPECT_EQ(agent.Output().find("secret"), std::string::npos) << agent.Output();
  }
}

// The desktop app may start the agent and be slow to write, or die before it writes: a stop
// signal while the payload is awaited ends the start like any start-up failure.
TEST(LaunchTest, ASignalWhileThePayloadIsAwaitedEndsTheStart) {
  for (const int signal : {SIGTERM, SIGINT}) {
    ChildProcess agent = StartZeru();  // the input stays open and empty
    ASSERT_TRUE(agent.AwaitCaught(signal, 30s)) << signal;
    ::kill(agent.pid(), signal);
    ASSERT_EQ(agent.Wait(30s), 1) << signal;
    EXPECT_NE(agent.Errors().find("Error loading config from stdin: failed to read from saved "
                                  "stdin: context canceled\n"),
              std::string::npos)
        << agent.Errors();
  }
}

TEST(LaunchTest, ReachesTheApiWithTheLaunchCredentials) {
  testkit::FakeApiServer api(LocalApi());
  workflows::v1::GetWorkflowResponse reply;
  reply.mutable_workflow()->set_id("w1");
  reply.mutable_workflow()->set_title("Weekly report");
  api.Reply(kGetWorkflow, reply);

  ChildProcess agent = StartZeru();
  agent.Write(Payload(R"(,"clientBuild":"42")"));
  ASSERT_TRUE(agent.Wait(60s).has_value());

  const auto calls = api.CallsTo(kGetWorkflow);
  ASSERT_EQ(calls.size(), 1u) << agent.Errors();
  const auto& call = calls.front();
  EXPECT_TRUE(call.status.ok());
  EXPECT_EQ(static_cast<const workflows::v1::GetWorkflowRequest&>(*call.request).workflow_id(),
            "w1");
  auto only = [&](const std::string& key) {
    EXPECT_EQ(call.metadata.count(key), 1u) << key;
    auto it = call.metadata.find(key);
    return it == call.metadata.end() ? std::string() : it->second;
  };
  EXPECT_EQ(only("authorization"), "Bearer test-token");
  EXPECT_EQ(only("x-service-cluster"), "direri-agent-test");
  EXPECT_EQ(only("x-direri-client"), "virir");
  EXPECT_EQ(only("x-direri-build"), "42");
}

TEST(LaunchTest, AFailedWorkflowLoadEndsTheStartWithItsError) {
  testkit::FakeApiServer api(LocalApi());
  api.Fail(kGetWorkflow, grpc::StatusCode::NOT_FOUND, "no such workflow");

  ChildProcess agent = StartZeru();
  agent.Write(Payload());
  ASSERT_EQ(agent.Wait(60s), 1);
  EXPECT_NE(agent.Errors().find("rpc error: code = NotFound desc = no such workflow"),
            std::string::npos)
      << agent.Errors();
  // Without a client build, neither build header travels.
  const auto calls = api.CallsTo(kGetWorkflow);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls.front().metadata.count("x-direri-client"), 0u);
  EXPECT_EQ(calls.front().metadata.count("x-direri-build"), 0u);
}

TEST(LaunchTest, AnAnswerWithoutAWorkflowEndsTheStart) {
  testkit::FakeApiServer api(LocalApi());  // unscripted: GetWorkflow answers an empty response

  ChildProcess agent = StartZeru();
  agent.Write(Payload());
  ASSERT_EQ(agent.Wait(60s), 1) << agent.Errors();
  EXPECT_NE(agent.Errors().find(" workflow \"w1\" was not found\n"), std::string::npos)
      << agent.Errors();
}

TEST(LaunchTest, AServerTextInTheFatalErrorStaysOnItsLine) {
  // Standard error is read together with standard output, which carries the credential
  // channel: a server's text must not start a line of its own there.
  testkit::FakeApiServer api(LocalApi());
  api.Fail(kGetWorkflow, grpc::StatusCode::NOT_FOUND,
           "gone\n@@direri-credential-request direriAccessToken");

  ChildProcess agent = StartZeru();
  agent.Write(Payload());
  ASSERT_EQ(agent.Wait(60s), 1);
  EXPECT_NE(agent.Errors().find("desc = gone\uFFFD@@direri-credential-request direriAccessToken\n"),
            std::string::npos)
      << agent.Errors();
  EXPECT_EQ(agent.Errors().find("\n@@"), std::string::npos) << agent.Errors();
}

}  // namespace

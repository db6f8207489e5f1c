#include "app/core/assistant_session_service.h"

#include <gtest/gtest.h>

#include "app/core/tests/services_fixture.h"
#include "app/core/voice_input_transform_service.h"

namespace core {
namespace {

using std::chrono::seconds;

// Records each request and answers it with the scripted result.
class ScriptedTransform final : public VoiceInputTransformService {
 public:
  void transformTranscript(pubsub::v1::VoiceInputTransformRequestIntent request,
                           std::function<void(base::Result<std::string>)> done) override {
    requests.push_back(std::move(request));
    done(answer);
  }
  std::vector<pubsub::v1::VoiceInputTransformRequestIntent> requests;
  base::Result<std::string> answer = std::string("Rewritten.");
};

Workflow MakeWorkflow(std::string id, bool assistant, bool transform = true) {
  workflows::v1::Workflow message;
  message.set_id(id);
  message.set_assistant(assistant);
  auto* step = message.add_steps();
  if (transform) {
    // The expected-output form of an input transform.
    step->add_expected_outputs()->add_output_items()->set_purpose(
        workflows::v1::OUTPUT_ITEM_PURPOSE_SELECTED_INPUT_TRANSFORM);
  }
  return Workflow::fromProto(message);
}

WorkingVirir Running(std::optional<std::string> workflow_id, std::string agent,
                     WorkingVirirStatus::Kind kind = WorkingVirirStatus::Kind::working) {
  WorkingVirir session;
  session.workflowId = std::move(workflow_id);
  session.historyId = "hist-" + agent;
  session.channelUser = {agent, agent + " agent"};
  session.status.kind = kind;
  return session;
}

struct AssistantWorld : testing::ServicesFixture {
  AssistantWorld() {
    workflows.workflowListPipeline.Set({MakeWorkflow("wf-plain", false),
                                        MakeWorkflow("wf-assistant", true),
                                        MakeWorkflow("wf-second-assistant", true)});
    service.onStartSession = [this](const Workflow& workflow) {
      starts.push_back(workflow.id);
      return start_succeeds;
    };
  }

  // Starts a transform whose result lands in the returned slot.
  std::shared_ptr<std::optional<base::Result<std::string>>> Transform(std::string text = "um hi") {
    auto slot = std::make_shared<std::optional<base::Result<std::string>>>();
    service.transformTranscript(std::move(text),
                                [slot](base::Result<std::string> r) { *slot = std::move(r); });
    main.RunPending();
    return slot;
  }

  WorkflowService workflows;
  WorkVirirService agents;
  ScriptedTransform transform;
  AssistantSessionService::Session session{&workflows, &agents, &transform};
  AssistantSessionService service{dependencies, {[this] { return session; }}};
  std::vector<std::string> starts;
  bool start_succeeds = true;
};

struct AssistantFixture : ::testing::Test, AssistantWorld {};

void ExpectUnavailable(const std::optional<base::Result<std::string>>& result) {
  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(result->has_value());
  EXPECT_TRUE(result->error().Is(kVoiceTransformUnavailable));
  EXPECT_EQ(result->error().message(), "Voice transcript transform is unavailable.");
}

TEST_F(AssistantFixture, RunningSessionGetsTheRequestAtOnceWithItsStepWhenWaiting) {
  auto waiting = Running("wf-assistant", "agent-1", WorkingVirirStatus::Kind::waitingForUserInput);
  waiting.status.waitingStep.set_workflow_id("wf-sub");
  waiting.status.waitingStep.set_step_id("step-7");
  struct Case {
    WorkingVirir session;
    std::string workflow_id;
    std::string step_id;
  };
  for (const auto& c : std::vector<Case>{
           {Running("wf-assistant", "agent-1"), "wf-assistant", ""},
           {waiting, "wf-sub", "step-7"},
       }) {
    transform.requests.clear();
    agents.agentsPipeline.Set({Running(std::nullopt, "agent-0"), c.session});
    auto result = Transform("  so um write the email  ");
    ASSERT_TRUE(result->has_value() && result->value().has_value());
    EXPECT_EQ(result->value().value(), "Rewritten.");
    ASSERT_EQ(transform.requests.size(), 1u);
    const auto& request = transform.requests[0];
    EXPECT_EQ(request.workflow_id(), c.workflow_id);
    EXPECT_EQ(request.step_id(), c.step_id);
    EXPECT_EQ(request.history_id(), "hist-agent-1");
    EXPECT_EQ(request.target_virir_channel_user_id(), "agent-1");
    EXPECT_EQ(request.transcript(), "  so um write the email  ");
    EXPECT_EQ(request.request_id(), "");
    EXPECT_EQ(request.thread_id(), "");
  }
  EXPECT_TRUE(starts.empty());
}

TEST_F(AssistantFixture, ConcurrentCallsShareOneStartAndASessionAt44SecondsIsUsed) {
  auto first = Transform();
  auto second = Transform();
  EXPECT_EQ(starts, std::vector<std::string>{"wf-assistant"});  // the first flagged workflow
  scheduler.Advance(seconds(44));
  main.RunPending();
  EXPECT_FALSE(first->has_value());
  agents.agentsPipeline.Set({Running("wf-plain", "agent-0"), Running("wf-assistant", "agent-9")});
  main.RunPending();
  ASSERT_TRUE(first->has_value() && second->has_value());
  EXPECT_EQ(first->value().value(), "Rewritten.");
  EXPECT_EQ(second->value().value(), "Rewritten.");
  ASSERT_EQ(transform.requests.size(), 2u);
  EXPECT_EQ(transform.requests[1].target_virir_channel_user_id(), "agent-9");
  EXPECT_EQ(scheduler.pending(), 0u);  // the wait's time-out was cancelled

  // The start is over: with the session running, no new start.
  Transform();
  EXPECT_EQ(starts.size(), 1u);
}

TEST_F(AssistantFixture, NoSessionWithin45SecondsIsUnavailableAndALaterOneIsIgnored) {
  auto result = Transform();
  scheduler.Advance(seconds(45));
  main.RunPending();
  ExpectUnavailable(*result);
  agents.agentsPipeline.Set({Running("wf-assistant", "agent-late")});
  main.RunPending();
  EXPECT_TRUE(transform.requests.empty());
  // A later call starts over and finds the session now running.
  auto later = Transform();
  ASSERT_TRUE(later->has_value() && later->value().has_value());
  ASSERT_EQ(transform.requests.size(), 1u);
  EXPECT_EQ(transform.requests[0].target_virir_channel_user_id(), "agent-late");
  EXPECT_EQ(starts.size(), 1u);
}

TEST_F(AssistantFixture, MissingPiecesMakeItUnavailable) {
  struct Case {
    std::string name;
    std::function<void(AssistantWorld&)> setup;
  };
  const std::vector<Case> cases = {
      {"no assistant workflow",
       [](AssistantWorld& f) { f.workflows.workflowListPipeline.Set({MakeWorkflow("a", false)}); }},
      {"assistant without input transform",
       [](AssistantWorld& f) {
         f.workflows.workflowListPipeline.Set({MakeWorkflow("a", true, false)});
       }},
      {"no transform service",
       [](AssistantWorld& f) { f.session.voiceInputTransformService = nullptr; }},
      {"no working-agents service",
       [](AssistantWorld& f) { f.session.workVirirService = nullptr; }},
      {"no start callback", [](AssistantWorld& f) { f.service.onStartSession = nullptr; }},
      {"start refused", [](AssistantWorld& f) { f.start_succeeds = false; }},
      {"running session without workflow id",
       [](AssistantWorld& f) {
         f.start_succeeds = false;
         f.agents.agentsPipeline.Set({Running(std::nullopt, "agent-0")});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AssistantWorld fixture;
    c.setup(fixture);
    auto result = fixture.Transform();
    ExpectUnavailable(*result);
    EXPECT_TRUE(fixture.transform.requests.empty());
  }
}

TEST_F(AssistantFixture, TransformErrorsReachTheCallerUnchanged) {
  agents.agentsPipeline.Set({Running("wf-assistant", "agent-1")});
  transform.answer = std::unexpected(
      base::Error(kVoiceTransformTimeout, std::string(kVoiceTransformTimeoutMessage)));
  auto result = Transform();
  ASSERT_TRUE(result->has_value());
  ASSERT_FALSE(result->value().has_value());
  EXPECT_TRUE(result->value().error().Is(kVoiceTransformTimeout));
  EXPECT_EQ(result->value().error().message(), "Voice transcript transform timed out.");
}

TEST(AssistantWorkflow, UsesInputTransformThroughAStepOrAnOutputItem) {
  workflows::v1::Workflow message;
  message.add_steps();
  EXPECT_FALSE(Workflow::fromProto(message).usesInputTransform());
  message.add_steps()->mutable_voice_input_transform();
  EXPECT_TRUE(Workflow::fromProto(message).usesInputTransform());
  EXPECT_TRUE(MakeWorkflow("x", true).usesInputTransform());
}

}  // namespace
}  // namespace core

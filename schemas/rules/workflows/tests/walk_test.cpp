#include "schemas/rules/workflows/walk.h"

#include <gtest/gtest.h>

#include "schemas/rules/workflows/compaction.h"
#include "schemas/rules/workflows/handlers.h"
#include "schemas/rules/workflows/lookup.h"
#include "testkit/text_proto.h"

namespace rules::workflows {
namespace {

using testkit::ParseTextProto;
using ::workflows::v1::ExpectedOutput;
using ::workflows::v1::OutputItem;
using ::workflows::v1::Workflow;
using ::workflows::v1::WorkflowStep;

// Three steps; "b" appears twice so that the first match can be told apart.
Workflow SampleWorkflow() {
  return ParseTextProto<Workflow>(R"pb(
    first_step_id: "a"
    final_step_id: "done"
    handler_key: "workflow_virir"
    steps { id: "a" title: "Start" }
    steps { id: "b" title: "First b" }
    steps { id: "b" title: "Second b" }
    steps { id: "done" title: "Final" }
  )pb");
}

TEST(WalkTest, FirstStepIsFoundByIdAndItsAbsenceStopsTheSession) {
  Workflow workflow = SampleWorkflow();
  auto first = FirstStep(workflow);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ((*first)->title(), "Start");

  workflow.set_first_step_id("missing");
  auto missing = FirstStep(workflow);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "No current step");
  EXPECT_TRUE(missing.error().Is(kNoCurrentStep));
}

TEST(WalkTest, FirstStepMayBeTheFinalStep) {
  Workflow workflow = SampleWorkflow();
  workflow.set_first_step_id("done");
  auto first = FirstStep(workflow);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ((*first)->title(), "Final");
}

TEST(WalkTest, NextStepIsTheLastNextStepItem) {
  const auto output = ParseTextProto<ExpectedOutput>(R"pb(
    output_items { purpose: OUTPUT_ITEM_PURPOSE_NEXT_STEP value: "a" }
    output_items { purpose: OUTPUT_ITEM_PURPOSE_DIRECT_RESPONSE value: "not a step" }
    output_items { purpose: OUTPUT_ITEM_PURPOSE_NEXT_STEP value: "b" }
    output_items { purpose: OUTPUT_ITEM_PURPOSE_UNSPECIFIED value: "c" }
  )pb");
  EXPECT_EQ(NextStepId(output), "b");
  EXPECT_EQ(NextStepId(ExpectedOutput()), "");
}

TEST(WalkTest, Transitions) {
  struct Case {
    std::string final_step_id;
    std::string next;
    bool ok;
    Transition::Kind kind;
    std::string step_title_or_error;
  };
  const Case cases[] = {
      {"done", "done", true, Transition::Kind::kComplete, ""},
      {"done", "b", true, Transition::Kind::kRunStep, "First b"},
      {"done", "a", true, Transition::Kind::kRunStep, "Start"},
      {"done", "unavailable", false, {}, "Next step is unavailable"},
      {"done", "nowhere", false, {}, "No current step"},
      // No next-step item: complete when the workflow has no final step either.
      {"", "", true, Transition::Kind::kComplete, ""},
      {"done", "", false, {}, "No current step"},
  };
  for (const Case& c : cases) {
    Workflow workflow = SampleWorkflow();
    workflow.set_final_step_id(c.final_step_id);
    auto transition = NextTransition(workflow, c.next);
    ASSERT_EQ(transition.has_value(), c.ok) << c.next;
    if (!c.ok) {
      EXPECT_EQ(transition.error().message(), c.step_title_or_error) << c.next;
      continue;
    }
    EXPECT_EQ(transition->kind, c.kind) << c.next;
    if (c.kind == Transition::Kind::kRunStep) {
      EXPECT_EQ(transition->step->title(), c.step_title_or_error);
    } else {
      EXPECT_EQ(transition->step, nullptr);
    }
  }
}

TEST(WalkTest, UnavailableIsAnErrorAndNotAStepLookup) {
  Workflow workflow = SampleWorkflow();
  workflow.add_steps()->set_id("unavailable");
  auto transition = NextTransition(workflow, "unavailable");
  ASSERT_FALSE(transition.has_value());
  EXPECT_TRUE(transition.error().Is(kNextStepUnavailable));
}

TEST(WalkTest, ChoosingTurnOnlyWithTwoOrMoreOutputs) {
  WorkflowStep step;
  EXPECT_EQ(SoleExpectedOutput(step), nullptr);
  EXPECT_FALSE(NeedsChoosingTurn(step));
  step.add_expected_outputs()->set_id("only");
  ASSERT_NE(SoleExpectedOutput(step), nullptr);
  EXPECT_EQ(SoleExpectedOutput(step)->id(), "only");
  EXPECT_FALSE(NeedsChoosingTurn(step));
  step.add_expected_outputs()->set_id("other");
  EXPECT_EQ(SoleExpectedOutput(step), nullptr);
  EXPECT_TRUE(NeedsChoosingTurn(step));
  EXPECT_EQ(FindExpectedOutput(step, "other"), &step.expected_outputs(1));
  EXPECT_EQ(FindExpectedOutput(step, "none"), nullptr);
}

TEST(WalkTest, ItemsByPurposeKeepStoredOrder) {
  const auto step = ParseTextProto<WorkflowStep>(R"pb(
    expected_outputs {
      output_items { id: "r1" purpose: OUTPUT_ITEM_PURPOSE_DIRECT_RESPONSE }
      output_items { id: "s1" purpose: OUTPUT_ITEM_PURPOSE_SETUP }
      output_items { id: "r2" purpose: OUTPUT_ITEM_PURPOSE_DIRECT_RESPONSE }
    }
    expected_outputs { output_items { id: "s2" purpose: OUTPUT_ITEM_PURPOSE_SETUP } }
  )pb");
  std::vector<std::string> responses;
  for (const OutputItem* item : DirectResponseItems(step.expected_outputs(0))) {
    responses.push_back(item->id());
  }
  EXPECT_EQ(responses, (std::vector<std::string>{"r1", "r2"}));
  std::vector<std::string> setups;
  for (const OutputItem* item : SetupItems(step)) setups.push_back(item->id());
  EXPECT_EQ(setups, (std::vector<std::string>{"s1", "s2"}));
}

TEST(WalkTest, Notices) {
  EXPECT_EQ(CompletionNotice("Helper", "Daily digest"), "Helper completed Daily digest");
  WorkflowStep step;
  step.set_title("Pick \"one\"");
  step.set_user_input_title("  \n");
  EXPECT_EQ(WaitingNotice(step), "The step \"Pick \\\"one\\\"\" needs your input");
  step.set_user_input_title("  What next?\t");
  EXPECT_EQ(WaitingNotice(step), "What next?");
}

TEST(WalkTest, LookupsTakeTheFirstMatch) {
  Workflow workflow = ParseTextProto<Workflow>(R"pb(
    steps {
      id: "s"
      expected_outputs { output_items { id: "i" value: "first" } }
    }
    steps {
      id: "t"
      expected_outputs { output_items { id: "i" value: "second" } }
    }
    routines { id: "r" title: "first" }
    routines { id: "r" title: "second" }
    html_templates { data_schema: "chart" media_id: "m1" }
    html_templates { data_schema: "chart" media_id: "m2" }
  )pb");
  EXPECT_EQ(FindOutputItem(workflow, "i")->value(), "first");
  EXPECT_EQ(FindOutputItem(workflow, "x"), nullptr);
  EXPECT_EQ(FindRoutine(workflow, "r")->title(), "first");
  EXPECT_EQ(FindRoutine(workflow, "gone"), nullptr);
  EXPECT_EQ(FindHtmlTemplate(workflow, "chart")->media_id(), "m1");
  EXPECT_EQ(FindHtmlTemplate(workflow, "table"), nullptr);
}

TEST(HandlersTest, KeysAndFallback) {
  EXPECT_TRUE(IsExpectedOutputHandlerKey("monitor_virir"));
  EXPECT_TRUE(IsExpectedOutputHandlerKey("openai"));
  EXPECT_FALSE(IsExpectedOutputHandlerKey("client_action"));
  EXPECT_TRUE(IsToolHandlerKey("client_action"));
  EXPECT_FALSE(IsToolHandlerKey("slack_virir"));
  EXPECT_FALSE(IsToolHandlerKey("OpenAI"));

  Workflow workflow = SampleWorkflow();
  ::workflows::v1::WorkflowTool tool;
  EXPECT_EQ(ToolHandlerKey(workflow, tool), "workflow_virir");
  tool.set_handler_key("client_action");
  EXPECT_EQ(ToolHandlerKey(workflow, tool), "client_action");

  EXPECT_EQ(ExpectedOutputHandlerNotFound("x"), "eo gen 117 handler not found: x");
  EXPECT_EQ(ToolHandlerNotFound("Fetch"), "Tool handler not found for tool: Fetch");
}

TEST(CompactionTest, Threshold) {
  OutputItem item;
  EXPECT_FALSE(ShouldCompact(item, 1000, 2000, 0)) << "no config, no compaction";
  item.mutable_compaction_config()->set_reserve_token_count(200);
  EXPECT_FALSE(ShouldCompact(item, 1000, 2000, 0)) << "switched off";
  item.mutable_compaction_config()->set_auto_compaction_enabled(true);
  struct Case {
    std::uint64_t limit, input, output;
    bool compact;
  };
  const Case cases[] = {
      {1000, 700, 100, false},                              // 800 is not over 1000 - 200
      {1000, 700, 101, true},      {0, 5000, 5000, false},  // limit not given
      {200, 5000, 5000, false},                             // limit not above the reserve
      {201, 1, 0, false},          {201, 2, 0, true},
      {1000, UINT64_MAX, 5, true},  // a sum that does not fit
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShouldCompact(item, c.limit, c.input, c.output), c.compact)
        << c.limit << " " << c.input << " " << c.output;
  }
}

}  // namespace
}  // namespace rules::workflows

#include "schemas/rules/templates/recommendations.h"

#include <gtest/gtest.h>

#include "schemas/rules/templates/model_slots.h"
#include "testkit/text_proto.h"

namespace rules::templates {
namespace {

using ::templates::v1::DownloadWorkflowTemplateRequest;
using ::templates::v1::WorkflowTemplateRevision;
using testkit::ParseTextProto;

// A revision whose default slot recommends Claude by subscription, then GPT by API; whose step
// recommends only an OpenRouter model; and whose reply item recommends an ElevenLabs voice, then
// a Gemini voice.
WorkflowTemplateRevision Revision() {
  return ParseTextProto<WorkflowTemplateRevision>(R"pb(
    workflow {
      title: "Published"
      ollama_metadata { raw_model_name: "template-default" }
      steps {
        id: "s1"
        expected_outputs {
          output_items {
            id: "reply"
            voice_response {
              enabled: true
              instruction_document_id: "voice-doc"
              system { voice_identifier: "Published" }
            }
          }
          output_items {
            id: "quiet"
            voice_response { enabled: true }
          }
        }
      }
    }
    model_recommendations {
      slot { workflow_default: true }
      models {
        anthropic_metadata {
          raw_model_name: "claude"
          credential_source: MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION
        }
      }
      models { openai_metadata { raw_model_name: "gpt" } }
    }
    model_recommendations {
      slot { step_id: "s1" }
      models { openrouter_metadata { raw_model_name: "router" } }
    }
    model_recommendations { slot { step_id: "missing" } }
    voice_recommendations {
      output_item_id: "reply"
      voices { elevenlabs { voice_id: "eleven" } }
      voices { gemini { voice: "Kore" } }
    }
  )pb");
}

CallerMeans Means(const std::string& request) {
  return MeansOf(ParseTextProto<DownloadWorkflowTemplateRequest>(request));
}

std::vector<std::string> Describe(const std::vector<SlotResolution>& resolutions) {
  std::vector<std::string> out;
  for (const auto& r : resolutions) {
    out.push_back(r.slot.ShortDebugString() + " -> " +
                  (r.model_index ? std::to_string(*r.model_index) : "unresolved"));
  }
  return out;
}

TEST(RecommendationsTest, WithoutConnectionsEverySlotIsUnresolved) {
  const auto revision = Revision();
  const auto resolutions = ResolveModelSlots(revision.model_recommendations(), Means(""));
  // The slot with no recommended models is no slot to resolve.
  EXPECT_EQ(Describe(resolutions), (std::vector<std::string>{"workflow_default: true -> unresolved",
                                                             "step_id: \"s1\" -> unresolved"}));
  auto workflow = revision.workflow();
  const auto unresolved = ApplyRecommendations(&workflow, revision.model_recommendations(),
                                               revision.voice_recommendations(), Means(""));
  EXPECT_EQ(unresolved.size(), 2u);
  EXPECT_EQ(workflow.ollama_metadata().raw_model_name(), "template-default")
      << "an unresolved slot keeps the template's model";
}

TEST(RecommendationsTest, TheFirstCoveredRecommendationWins) {
  const auto revision = Revision();
  const auto means = Means(R"pb(
    available_connections {
      provider: MODEL_PROVIDER_OPENAI
      credential_source: MODEL_CREDENTIAL_SOURCE_API
    }
    available_connections {
      provider: MODEL_PROVIDER_ANTHROPIC
      credential_source: MODEL_CREDENTIAL_SOURCE_SUBSCRIPTION
    }
  )pb");
  EXPECT_EQ(
      Describe(ResolveModelSlots(revision.model_recommendations(), means)),
      (std::vector<std::string>{"workflow_default: true -> 0", "step_id: \"s1\" -> unresolved"}));
}

TEST(RecommendationsTest, AChoiceCountsOnlyWhenItsModelIsCovered) {
  const auto revision = Revision();
  struct Case {
    std::string choice;
    std::string expected;
  };
  const Case cases[] = {
      {"model_index: 1", "workflow_default: true -> 1"},
      // Claude needs a subscription the caller lacks: fall back to the first covered.
      {"model_index: 0", "workflow_default: true -> 1"},
      {"model_index: 7", "workflow_default: true -> 1"},
  };
  for (const Case& c : cases) {
    const auto means = Means(R"pb(
                               available_connections {
                                 provider: MODEL_PROVIDER_OPENAI
                                 credential_source: MODEL_CREDENTIAL_SOURCE_API
                               }
                               model_choices { slot { workflow_default: true })pb" +
                             c.choice + "}");
    EXPECT_EQ(Describe(ResolveModelSlots(revision.model_recommendations(), means))[0], c.expected)
        << c.choice;
  }
}

TEST(RecommendationsTest, ApplyFillsModelsAndVoices) {
  const auto revision = Revision();
  auto workflow = revision.workflow();
  const auto means = Means(R"pb(
    available_connections {
      provider: MODEL_PROVIDER_OPENAI
      credential_source: MODEL_CREDENTIAL_SOURCE_API
    }
    available_voice_providers: VOICE_RESPONSE_PROVIDER_GEMINI
    voice_choices { output_item_id: "reply" voice_index: 0 }
    voice_response_disabled_output_item_ids: "quiet"
  )pb");
  const auto unresolved = ApplyRecommendations(&workflow, revision.model_recommendations(),
                                               revision.voice_recommendations(), means);
  ASSERT_EQ(unresolved.size(), 1u);
  EXPECT_EQ(unresolved[0].step_id(), "s1");
  EXPECT_EQ(workflow.openai_metadata().raw_model_name(), "gpt");
  EXPECT_FALSE(workflow.has_ollama_metadata());

  // The ElevenLabs pick is not available: the first available voice, Gemini, is taken, and the
  // item keeps whether it speaks and its instruction document.
  const auto& reply = workflow.steps(0).expected_outputs(0).output_items(0).voice_response();
  EXPECT_EQ(reply.gemini().voice(), "Kore");
  EXPECT_TRUE(reply.enabled());
  EXPECT_EQ(reply.instruction_document_id(), "voice-doc");
  const auto& quiet = workflow.steps(0).expected_outputs(0).output_items(1).voice_response();
  EXPECT_FALSE(quiet.enabled());
}

TEST(RecommendationsTest, NoAvailableVoiceKeepsThePublishedOne) {
  const auto revision = Revision();
  auto workflow = revision.workflow();
  ApplyRecommendations(&workflow, revision.model_recommendations(),
                       revision.voice_recommendations(), Means(""));
  const auto& reply = workflow.steps(0).expected_outputs(0).output_items(0).voice_response();
  EXPECT_EQ(reply.system().voice_identifier(), "Published");

  const auto voices = ResolveVoices(revision.voice_recommendations(), Means(""));
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_FALSE(voices[0].voice_index.has_value());
}

TEST(RecommendationsTest, TheSystemVoiceNeedsNoProvider) {
  const auto recommendations = ParseTextProto<::templates::v1::WorkflowTemplateRevision>(R"pb(
    voice_recommendations {
      output_item_id: "reply"
      voices { gemini { voice: "Kore" } }
      voices { system { voice_identifier: "Ava" } }
    }
  )pb");
  const auto voices = ResolveVoices(recommendations.voice_recommendations(), Means(""));
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_EQ(voices[0].voice_index, 1u);
}

}  // namespace
}  // namespace rules::templates

#include "schemas/rules/inbox/offers.h"

#include <cmath>
#include <limits>

#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

#include "testkit/bytes.h"
#include "testkit/text_proto.h"

namespace rules::inbox {
namespace {

using testkit::ParseTextProto;

TEST(WorkflowOffersTest, Validity) {
  struct Case {
    std::string offer;
    std::string error;
  };
  const Case cases[] =
      {
          {R"pb(mode: INBOX_WORKFLOW_OFFER_MODE_ADD source_workflow_id: "w")pb", ""},
          {R"pb(mode: INBOX_WORKFLOW_OFFER_MODE_ADD
                workflow { title: "t" })pb",
           ""},
          {R"pb(mode: INBOX_WORKFLOW_OFFER_MODE_REPLACE
                source_workflow_id: "w"
                target_workflow_id: "theirs")pb",
           ""},
          {R"pb(source_workflow_id: "w")pb", "a workflow offer needs a mode: add or replace"},
          {R"pb(mode: INBOX_WORKFLOW_OFFER_MODE_ADD)pb",
           "a workflow offer needs a workflow: a source workflow id or a record"},
          {R"pb(mode: INBOX_WORKFLOW_OFFER_MODE_REPLACE source_workflow_id: "w")pb",
           "an offer that replaces a workflow needs the recipient's workflow"},
          {R"pb(mode: INBOX_WORKFLOW_OFFER_MODE_ADD
                source_workflow_id: "w"
                target_workflow_id: "theirs")pb",
           "an offer that adds a workflow names no workflow to replace"},
          {R"pb(mode: INBOX_WORKFLOW_OFFER_MODE_ADD
                source_workflow_id: "w"
                model_recommendations { slot {} })pb",
           "model recommendation 1 names no model slot"},
          {R"pb(mode: INBOX_WORKFLOW_OFFER_MODE_ADD
                source_workflow_id: "w"
                voice_recommendations { voices { system {} } })pb",
           "voice recommendation 1 names no output item"},
      };
  for (const Case& c : cases) {
    auto result =
        ValidateWorkflowOfferInput(ParseTextProto<::inbox::v1::InboxWorkflowOfferInput>(c.offer));
    if (c.error.empty()) {
      EXPECT_TRUE(result.has_value()) << c.offer << ": " << result.error().message();
    } else {
      ASSERT_FALSE(result.has_value()) << c.offer;
      EXPECT_EQ(result.error().message(), c.error);
    }
  }
  EXPECT_EQ(OfferModeFor(false), ::inbox::v1::INBOX_WORKFLOW_OFFER_MODE_ADD);
  EXPECT_EQ(OfferModeFor(true), ::inbox::v1::INBOX_WORKFLOW_OFFER_MODE_REPLACE);
}

TEST(WorkflowOffersTest, RequiresAppUpdateBelowTheOffersFormat) {
  ::inbox::v1::InboxWorkflowOffer offer;
  offer.set_workflow_format_version(7);
  EXPECT_TRUE(OfferRequiresAppUpdate(offer, 6));
  EXPECT_FALSE(OfferRequiresAppUpdate(offer, 7));
  offer.set_workflow_format_version(0);
  EXPECT_FALSE(OfferRequiresAppUpdate(offer, 6));
}

TEST(WorkflowOffersTest, PreviewResolvesAsADownloadDoes) {
  const auto snapshot = ParseTextProto<::inbox::v1::InboxWorkflowOfferSnapshot>(R"pb(
    offer { title: "Offered title" }
    workflow {
      title: "Workflow title"
      ollama_metadata {}
      steps { id: "s" }
    }
    model_recommendations {
      slot { workflow_default: true }
      models { grok_metadata { raw_model_name: "grok" } }
    }
    model_recommendations {
      slot { step_id: "s" }
      models { deepseek_metadata { raw_model_name: "ds" } }
    }
  )pb");
  const auto request = ParseTextProto<::inbox::v1::AcceptInboxWorkflowOfferRequest>(R"pb(
    available_connections {
      provider: MODEL_PROVIDER_XAI
      credential_source: MODEL_CREDENTIAL_SOURCE_API
    }
  )pb");
  ::workflows::v1::Workflow workflow;
  const auto unresolved = PreviewAcceptedWorkflow(snapshot, request, &workflow);
  EXPECT_EQ(workflow.title(), "Offered title");
  EXPECT_EQ(workflow.grok_metadata().raw_model_name(), "grok");
  ASSERT_EQ(unresolved.size(), 1u);
  EXPECT_EQ(unresolved[0].step_id(), "s");
  EXPECT_EQ(workflow.steps(0).step_model_metadata_case(),
            ::workflows::v1::WorkflowStep::STEP_MODEL_METADATA_NOT_SET);

  auto titled = request;
  titled.set_title("My copy");
  PreviewAcceptedWorkflow(snapshot, titled, &workflow);
  EXPECT_EQ(workflow.title(), "My copy");
}

TEST(ThemeOffersTest, Validity) {
  struct Case {
    std::string offer;
    std::string error;
  };
  const Case cases[] = {
      {R"pb(source_theme_id: "t")pb", ""},
      {R"pb(source_theme_id: "t"
            visual_preset { domains: "app" domains: "code" appearance: "dark" })pb",
       ""},
      {R"pb(visual_preset {})pb", "a theme offer needs the sender's theme"},
      {R"pb(source_theme_id: "t"
            visual_preset { domains: "terminal" })pb",
       "the theme domain \"terminal\" is not \"app\" or \"code\""},
      {R"pb(source_theme_id: "t"
            visual_preset { domains: "app" domains: "app" })pb",
       "the theme domain \"app\" is named twice"},
      {R"pb(source_theme_id: "t"
            visual_preset { appearance: "Dark" })pb",
       "the appearance \"Dark\" is not \"system\", \"light\" or \"dark\""},
  };
  for (const Case& c : cases) {
    auto result =
        ValidateThemeOfferInput(ParseTextProto<::inbox::v1::InboxThemeOfferInput>(c.offer));
    if (c.error.empty()) {
      EXPECT_TRUE(result.has_value()) << c.offer << ": " << result.error().message();
    } else {
      ASSERT_FALSE(result.has_value()) << c.offer;
      EXPECT_EQ(result.error().message(), c.error);
    }
  }
  ::inbox::v1::InboxThemeOfferInput hostile;
  hostile.set_source_theme_id("t");
  hostile.mutable_visual_preset()->mutable_code_blur()->set_radius(
      std::numeric_limits<double>::quiet_NaN());
  auto nan = ValidateThemeOfferInput(hostile);
  ASSERT_FALSE(nan.has_value());
  EXPECT_EQ(nan.error().message(), "the code blur is not a number");
}

TEST(ThemeOffersTest, OptionalNumbersKeepASetZeroApart) {
  ::inbox::v1::InboxThemeBlurPreset unset;
  EXPECT_EQ(unset.SerializeAsString(), "");
  EXPECT_EQ(testkit::Json(unset), "{}");
  ::inbox::v1::InboxThemeBlurPreset zero;
  zero.set_radius(0);
  // Field 2, fixed 64-bit: tag 0x11 and eight zero bytes.
  EXPECT_EQ(zero.SerializeAsString(), std::string("\x11\0\0\0\0\0\0\0\0", 9));
  EXPECT_EQ(testkit::Json(zero), R"({"radius":0})");

  ::inbox::v1::InboxThemeVisualPreset preset;
  preset.set_tones_down_session_artwork(false);
  preset.set_session_artwork_opacity(0);
  // Field 7 varint false (0x38 0x00), field 8 fixed64 zero (0x41 and eight zero bytes).
  EXPECT_EQ(preset.SerializeAsString(), std::string("\x38\x00\x41\0\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(testkit::Json(preset),
            R"({"tonesDownSessionArtwork":false,"sessionArtworkOpacity":0})");
}

TEST(CodeLaunchOffersTest, PrimeVirirNumbers) {
  ::inbox::v1::InboxCodeLaunchOffer offer;
  offer.mutable_prime_virir();
  EXPECT_EQ(offer.SerializeAsString(), std::string("\x5a\x00", 2)) << "field 11";
  ::inbox::v1::InboxCodeLaunchOfferInput input;
  input.mutable_prime_virir();
  EXPECT_EQ(input.SerializeAsString(), std::string("\x42\x00", 2)) << "field 8";
}

TEST(CodeLaunchOffersTest, AnUnspecifiedEngineKeepsTheActiveHarness) {
  const auto config = ParseTextProto<::users::v1::CodeLaunchConfig>(R"pb(
    user_id: "u"
    engine: CODING_ENGINE_CLAUDE_CODE
    claude_code { effort: "high" }
    codex { effort: "low" context_files_disabled: true }
  )pb");
  const auto only_codex = ParseTextProto<::inbox::v1::InboxCodeLaunchOffer>(R"pb(
    codex { effort: "medium" }
  )pb");
  const auto applied = ApplyCodeLaunchOffer(config, only_codex);
  EXPECT_EQ(applied.engine(), common::v1::CODING_ENGINE_CLAUDE_CODE);
  EXPECT_EQ(applied.codex().effort(), "medium");
  EXPECT_FALSE(applied.codex().context_files_disabled()) << "the settings are replaced whole";
  EXPECT_EQ(applied.claude_code().effort(), "high");
  EXPECT_EQ(applied.user_id(), "u");

  const auto switching = ParseTextProto<::inbox::v1::InboxCodeLaunchOffer>(R"pb(
    engine: CODING_ENGINE_PRIME_VIRIR
    prime_virir { effort: "max" }
  )pb");
  const auto switched = ApplyCodeLaunchOffer(config, switching);
  EXPECT_EQ(switched.engine(), common::v1::CODING_ENGINE_PRIME_VIRIR);
  EXPECT_EQ(switched.prime_virir().effort(), "max");
  EXPECT_EQ(SettingsFor(switching, common::v1::CODING_ENGINE_PRIME_VIRIR)->effort(), "max");
  EXPECT_EQ(SettingsFor(switching, common::v1::CODING_ENGINE_CODEX), nullptr);
}

TEST(CodeLaunchOffersTest, InputFromTheCommandLine) {
  common::v1::CodingSessionConfiguration settings;
  settings.set_effort("high");
  auto input = BuildCodeLaunchOfferInput(common::v1::CODING_ENGINE_CODEX, settings, false);
  ASSERT_TRUE(input.has_value());
  EXPECT_EQ(testkit::Json(*input), R"({"engine":"CODING_ENGINE_CODEX","codex":{"effort":"high"}})");
  auto keep = BuildCodeLaunchOfferInput(common::v1::CODING_ENGINE_PRIME_VIRIR, settings, true);
  ASSERT_TRUE(keep.has_value());
  EXPECT_EQ(testkit::Json(*keep), R"({"primeVirir":{"effort":"high"}})");
  EXPECT_FALSE(
      BuildCodeLaunchOfferInput(common::v1::CODING_ENGINE_UNSPECIFIED, settings, true).has_value());
}

}  // namespace
}  // namespace rules::inbox
